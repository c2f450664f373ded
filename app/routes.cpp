#include "app/routes.hpp"

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/guarded_server.hpp"
#include "app/route_table.hpp"
#include "common/free_memory.hpp"

namespace trelm {
namespace {

// httplib matches a path as a regular expression; each character that
// means something there is escaped, so the pattern matches only the path.
std::string pattern_of(std::string_view path) {
  std::string pattern;
  for (char c : path) {
    if (std::strchr(R"(.^$|()[]{}*+?\)", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// A route that only reads is handed the app as const.
httplib::Server::Handler bound(App& app, const Route& route) {
  if (const auto* reads = std::get_if<ReadingHandler>(&route.handler)) {
    return [&app = std::as_const(app), handler = *reads](const httplib::Request& request, httplib::Response& response) {
      handler(app, request, response);
    };
  }
  return [&app, handler = std::get<ChangingHandler>(route.handler)](
             const httplib::Request& request, httplib::Response& response) { handler(app, request, response); };
}

// The size the request announces for its body, within its route's limit
// (the gate refused a larger one); 0 when it announces none.
std::size_t announced_body_size(const httplib::Request& request) {
  return std::min(announced_length(request).value_or(0), body_limit(request.method, request.path));
}

// The parts of a multipart body are not a statement; its body stays empty.
// The body is received into room for all of it: grown as the bytes came, a
// statement of 32 MiB was copied at each doubling and held twice at the
// last, which cost a third of its receiving time.
httplib::Server::HandlerWithContentReader raw_body(httplib::Server::Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& content_reader) {
    httplib::Request whole = request;
    if (request.is_multipart_form_data()) {
      content_reader([](const httplib::MultipartFormData&) { return true; },
                     [](const char*, std::size_t) { return true; });
    } else {
      whole.body.reserve(announced_body_size(request));
      content_reader([&whole](const char* data, std::size_t size) {
        whole.body.append(data, size);
        return true;
      });
    }
    handler(whole, response);
  };
}

void register_route(App& app, const Route& route) {
  httplib::Server& server = *app.server;
  const std::string pattern = pattern_of(route.path);
  httplib::Server::Handler handler = bound(app, route);
  if (route.method == "GET" && route.body == RouteBody::json) {
    server.Get(pattern, std::move(handler));
  } else if (route.method == "POST" && route.body == RouteBody::json) {
    server.Post(pattern, std::move(handler));
  } else if (route.method == "POST") {
    server.Post(pattern, raw_body(std::move(handler)));
  } else {
    throw std::logic_error("a route is a GET or a POST, and only a POST reads its body raw");
  }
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
  for (const Route& route : route_table()) register_route(app, route);
}

// Each of these runs on whichever worker took its connection, and what it
// freed would stay in that worker's pool: ten scans on ten connections held
// ten scans' worth. Returned after the reply, so the person never waits on
// it, and outside app.mutex, so no other route does; it takes milliseconds.
void give_back_memory_after(const std::string& method, const std::string& path) {
  const Route* route = find_route(method, path);
  if (route != nullptr && route->memory == RouteMemory::large) return_free_memory();
}

}  // namespace trelm
