#include "app/routes.hpp"

#include <httplib.h>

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
  server.Post("/api/scan", bound(app, handle_scan));
  server.Post("/api/decide", bound(app, handle_decide));
  server.Post("/api/add", bound(app, handle_add));
  server.Post("/api/statement", raw_body(app, handle_statement));
  server.Post("/api/statement/remove", bound(app, handle_statement_remove));
  server.Post("/api/report", bound(app, handle_report));
  server.Get("/api/file", bound(app, handle_file));
  server.Post("/api/telemetry", bound(app, handle_telemetry));
  server.Get("/api/telemetry/outbox", bound(app, handle_outbox));
  server.Post("/api/forget", bound(app, handle_forget));
}

}  // namespace trelm
