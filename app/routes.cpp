#include "app/routes.hpp"

#include <httplib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "app/app_context.hpp"
#include "app/gate.hpp"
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
httplib::Server::Handler bound(App& app, ReadingHandler handler) {
  return [&app = std::as_const(app), handler](const httplib::Request& request, httplib::Response& response) {
    handler(app, request, response);
  };
}

httplib::Server::Handler bound(App& app, ChangingHandler handler) {
  return [&app, handler](const httplib::Request& request, httplib::Response& response) {
    handler(app, request, response);
  };
}

// The parts of a multipart body are not a statement: they are read and
// dropped, and the handler reads an empty body.
httplib::Server::HandlerWithContentReader bound(App& app, ReceivingHandler handler) {
  return [&app, handler](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& content_reader) {
    if (!request.is_multipart_form_data()) {
      handler(app, request, content_reader, response);
      return;
    }
    content_reader([](const httplib::MultipartFormData&) { return true; },
                   [](const char*, std::size_t) { return true; });
    const httplib::ContentReader nothing(
        [](httplib::ContentReceiver) { return true; },
        [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return true; });
    handler(app, request, nothing, response);
  };
}

void register_route(App& app, const Route& route) {
  httplib::Server& server = *app.server;
  const std::string pattern = pattern_of(route.path);
  const bool receives = std::holds_alternative<ReceivingHandler>(route.handler);
  if (receives != (route.body == RouteBody::raw) || (route.body == RouteBody::raw && route.method != "POST")) {
    throw std::logic_error("only a POST reads its body raw, and only through a handler that receives it");
  }
  if (receives) {
    server.Post(pattern, bound(app, std::get<ReceivingHandler>(route.handler)));
    return;
  }
  const auto* reads = std::get_if<ReadingHandler>(&route.handler);
  httplib::Server::Handler handler =
      reads != nullptr ? bound(app, *reads) : bound(app, std::get<ChangingHandler>(route.handler));
  if (route.method == "GET") {
    server.Get(pattern, std::move(handler));
  } else if (route.method == "POST") {
    server.Post(pattern, std::move(handler));
  } else {
    throw std::logic_error("a route is a GET or a POST");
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
void give_back_memory_after(const std::string& method, const std::string& path, int status) {
  if (gives_back_memory_after(method, path, status)) return_free_memory();
}

bool gives_back_memory_after(const std::string& method, const std::string& path, int status) {
  if (is_refusal_of_the_gate(status)) return false;
  const Route* route = find_route(method, path);
  return route != nullptr && route->memory == RouteMemory::large;
}

}  // namespace trelm
