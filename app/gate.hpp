// What stands between a request and its route: the security headers on every
// reply, the Host check against DNS rebinding, and the page token on "/api/".
// Also the one way JSON replies and 500 replies are made. The gate reads only
// values fixed before listening, so it runs on any worker without the lock.
#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace trelm {

struct App;

// The four security headers of every reply, for the policy's connect-src.
std::vector<std::pair<std::string, std::string>> security_headers(const std::string& connect_src);

// True when the reply is final and no route may run. A body announced over
// its route's limit (app/route_table.hpp) is refused before it is read.
bool check_request(const App& app, const httplib::Request& request, httplib::Response& response);

// The statuses of check_request's refusals: 403 (not this server, or no
// page token) and 413 (a body announced over its limit, which the guard
// also answers when a body grows past it). No route answers either, so a
// reply of one ran no route.
bool is_refusal_of_the_gate(int status);

void send_json(httplib::Response& response, const nlohmann::json& value, int status);

// The server's exception handler: status 500 with {"error": the message}.
void report_exception(App& app, const httplib::Request& request, httplib::Response& response,
                      std::exception_ptr exception);

// True when both texts are equal, comparing every byte whatever differs first.
bool equal_in_constant_time(const std::string& given, const std::string& expected);

}  // namespace trelm
