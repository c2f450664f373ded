// The route handlers, which app/route_table.cpp binds to their methods and
// paths. A route that only reads gets a const App and holds app.mutex
// through a scope guard while it reads; a route that changes what the app
// holds gets the App, checks its request before it takes the lock, and
// changes the person's work only through a StateChange
// (app/state_change.hpp). Exceptions are left to the server's exception
// handler.
#pragma once

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace trelm {

struct App;

using ReadingHandler = void (*)(const App&, const httplib::Request&, httplib::Response&);
using ChangingHandler = void (*)(App&, const httplib::Request&, httplib::Response&);
// A route that changes what the app holds and reads its body itself, as it comes.
using ReceivingHandler = void (*)(App&, const httplib::Request&, const httplib::ContentReader&, httplib::Response&);

void handle_index_html(const App& app, const httplib::Request& request, httplib::Response& response);
void handle_app_css(const App& app, const httplib::Request& request, httplib::Response& response);
void handle_favicon_svg(const App& app, const httplib::Request& request, httplib::Response& response);
void handle_app_js(const App& app, const httplib::Request& request, httplib::Response& response);
void handle_state(const App& app, const httplib::Request& request, httplib::Response& response);
void handle_file(const App& app, const httplib::Request& request, httplib::Response& response);

void handle_outbox(App& app, const httplib::Request& request, httplib::Response& response);
void handle_scan(App& app, const httplib::Request& request, httplib::Response& response);
void handle_decide(App& app, const httplib::Request& request, httplib::Response& response);
void handle_add(App& app, const httplib::Request& request, httplib::Response& response);
void handle_statement(App& app, const httplib::Request& request, const httplib::ContentReader& body,
                      httplib::Response& response);
void handle_statement_remove(App& app, const httplib::Request& request, httplib::Response& response);
void handle_report(App& app, const httplib::Request& request, httplib::Response& response);
void handle_telemetry(App& app, const httplib::Request& request, httplib::Response& response);
void handle_forget(App& app, const httplib::Request& request, httplib::Response& response);

}  // namespace trelm
