// The route handlers. Each checks its request before it takes app.mutex, holds
// the lock through a scope guard while it reads or changes the state, and
// leaves exceptions to the server's exception handler.
#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace trelm {

struct App;

void handle_state(App& app, const httplib::Request& request, httplib::Response& response);
void handle_outbox(App& app, const httplib::Request& request, httplib::Response& response);
void handle_scan(App& app, const httplib::Request& request, httplib::Response& response);
void handle_decide(App& app, const httplib::Request& request, httplib::Response& response);
void handle_add(App& app, const httplib::Request& request, httplib::Response& response);
void handle_statement(App& app, const httplib::Request& request, httplib::Response& response);
void handle_statement_remove(App& app, const httplib::Request& request, httplib::Response& response);
void handle_report(App& app, const httplib::Request& request, httplib::Response& response);
void handle_file(App& app, const httplib::Request& request, httplib::Response& response);
void handle_telemetry(App& app, const httplib::Request& request, httplib::Response& response);
void handle_forget(App& app, const httplib::Request& request, httplib::Response& response);

}  // namespace trelm
