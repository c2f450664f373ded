// Registers the gate, the exception handler and every route of the route
// table (app/route_table.hpp) on the app's server, in the table's order.
#pragma once

#include <string>

namespace trelm {

struct App;

void register_routes(App& app);

// For the server to call once a reply is written: after a route that holds
// tens of megabytes while it runs (a scan, a report, an upload), gives what
// it freed back to the system; the route table marks those routes. A
// request the gate refused ran no route and freed nothing.
void give_back_memory_after(const std::string& method, const std::string& path, int status);

// Whether give_back_memory_after gives memory back after that reply.
bool gives_back_memory_after(const std::string& method, const std::string& path, int status);

}  // namespace trelm
