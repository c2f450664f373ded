// Registers the gate, the exception handler and every route of the route
// table (app/route_table.hpp) on the app's server, in the table's order.
#pragma once

namespace trelm {

struct App;

void register_routes(App& app);

}  // namespace trelm
