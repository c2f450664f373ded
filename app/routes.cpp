#include "app/routes.hpp"

#include <httplib.h>

#include <mutex>
#include <string>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/page_files.hpp"

namespace trelm {
namespace {

// httplib matches paths as regular expressions; the page files' dots must
// match only a dot.
httplib::Server::Handler serve_text(std::string_view text, const char* content_type) {
  return [text, content_type](const httplib::Request&, httplib::Response& response) {
    response.status = 200;
    response.set_content(text.data(), text.size(), content_type);
  };
}

using AppHandler = void (*)(App&, const httplib::Request&, httplib::Response&);

httplib::Server::Handler bound(App& app, AppHandler handler) {
  return [&app, handler](const httplib::Request& request, httplib::Response& response) {
    handler(app, request, response);
  };
}

// A request that may change the state drops the state view's kept text once
// its handler is done, whether it succeeded or threw, and before its reply
// leaves: a GET /api/state that starts after the reply never answers from
// before the change.
class DropsKeptView {
 public:
  explicit DropsKeptView(App& app) : app_(app) {}
  ~DropsKeptView() {
    std::lock_guard<std::mutex> lock(app_.mutex);
    app_.data.kept_view.reset();
  }
  DropsKeptView(const DropsKeptView&) = delete;
  DropsKeptView& operator=(const DropsKeptView&) = delete;

 private:
  App& app_;
};

httplib::Server::Handler changing(App& app, AppHandler handler) {
  return [&app, handler](const httplib::Request& request, httplib::Response& response) {
    DropsKeptView drop(app);
    handler(app, request, response);
  };
}

// The statement is read raw whatever its content type: the library would
// parse a form-encoded body into parameters and refuse one over 8 KiB. The
// parts of a multipart body are not a statement; its body stays empty.
httplib::Server::HandlerWithContentReader raw_body(App& app, AppHandler handler) {
  return [&app, handler](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& content_reader) {
    httplib::Request whole = request;
    if (request.is_multipart_form_data()) {
      content_reader([](const httplib::MultipartFormData&) { return true; },
                     [](const char*, std::size_t) { return true; });
    } else {
      content_reader([&whole](const char* data, std::size_t size) {
        whole.body.append(data, size);
        return true;
      });
    }
    DropsKeptView drop(app);
    handler(app, whole, response);
  };
}

}  // namespace

void register_routes(App& app) {
  httplib::Server& server = *app.server;
  server.set_pre_routing_handler([&app](const httplib::Request& request, httplib::Response& response) {
    return check_request(app, request, response) ? httplib::Server::HandlerResponse::Handled
                                                 : httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_exception_handler(
      [&app](const httplib::Request& request, httplib::Response& response, std::exception_ptr exception) {
        report_exception(app, request, response, exception);
      });

  server.Get("/", serve_text(index_html, "text/html; charset=utf-8"));
  server.Get(R"(/app\.css)", serve_text(app_css, "text/css; charset=utf-8"));
  server.Get(R"(/favicon\.svg)", serve_text(favicon_svg, "image/svg+xml"));
  server.Get(R"(/app\.js)", serve_text(app_js, "text/javascript; charset=utf-8"));
  server.Get("/api/state", bound(app, handle_state));
  server.Post("/api/scan", changing(app, handle_scan));
  server.Post("/api/decide", changing(app, handle_decide));
  server.Post("/api/add", changing(app, handle_add));
  server.Post("/api/statement", raw_body(app, handle_statement));
  server.Post("/api/statement/remove", changing(app, handle_statement_remove));
  server.Post("/api/report", changing(app, handle_report));
  server.Get("/api/file", bound(app, handle_file));
  server.Post("/api/telemetry", changing(app, handle_telemetry));
  server.Get("/api/telemetry/outbox", bound(app, handle_outbox));
  server.Post("/api/forget", changing(app, handle_forget));
}

}  // namespace trelm
