#include "app/gate.hpp"

#include <httplib.h>

#include <string>

#include "app/app_context.hpp"
#include "app/route_table.hpp"
#include "app/usage_events.hpp"

namespace trelm {
namespace {

constexpr int kRefused = 403;
constexpr int kBodyTooLarge = 413;

void add_security_headers(const App& app, httplib::Response& response) {
  for (const auto& [name, value] : security_headers(app.connect_src)) response.set_header(name, value);
}

// A second Host header could name another server to whatever reads the
// last one, so only a request with exactly one passes.
bool is_this_server(const App& app, const httplib::Request& request) {
  if (request.get_header_value_count("Host") != 1) return false;
  const std::string host = request.get_header_value("Host");
  const std::string port = std::to_string(app.bound_port);
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

// Whether the request announces a body longer than `limit`.
bool announced_length_above(const httplib::Request& request, std::size_t limit) {
  if (!request.has_header("Content-Length")) return false;
  const std::string text = request.get_header_value("Content-Length");
  std::size_t length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;  // the library refuses it as malformed
    if (length > limit) return true;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length > limit;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> security_headers(const std::string& connect_src) {
  return {{"Content-Security-Policy",
           "default-src 'none'; script-src 'self'; style-src 'self'; connect-src " + connect_src +
               "; img-src 'self' blob: data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"Cache-Control", "no-store"}};
}

bool equal_in_constant_time(const std::string& given, const std::string& expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

bool check_request(const App& app, const httplib::Request& request, httplib::Response& response) {
  add_security_headers(app, response);
  if (!is_this_server(app, request)) {
    response.status = kRefused;
    response.set_content("not this server", "text/plain");
    return true;
  }
  if (request.path.starts_with("/api/") &&
      !equal_in_constant_time(request.get_header_value("X-Trelm-Token"), app.page_token)) {
    send_json(response, {{"error", "open Trelm's page from the address Trelm printed"}}, kRefused);
    return true;
  }
  // Refused before a byte of the body is read; a body whose length is not
  // announced is bounded as it arrives (guarded_server).
  if (announced_length_above(request, body_limit(request.method, request.path))) {
    response.status = kBodyTooLarge;
    response.set_header("Connection", "close");
    response.set_content("the request's body is too large", "text/plain");
    return true;
  }
  return false;
}

bool is_refusal_of_the_gate(int status) { return status == kRefused || status == kBodyTooLarge; }

void send_json(httplib::Response& response, const nlohmann::json& value, int status) {
  response.status = status;
  response.set_content(value.dump(), "application/json");
}

void report_exception(App& app, const httplib::Request& request, httplib::Response& response,
                      std::exception_ptr exception) {
  std::string message = "unexpected error";
  if (exception) {
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
  }
  nlohmann::json event_data = {{"message", scrub_message(message)}, {"where", error_where(request.path)}};
  {
    std::lock_guard<std::mutex> lock(app.mutex);
    record_event(app, "error", std::move(event_data));
  }
  // The message may quote a path that is not valid UTF-8; a throw from here
  // would end the worker thread, so such bytes are replaced instead.
  nlohmann::json body = {{"error", message}};
  response.status = 500;
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

}  // namespace trelm
