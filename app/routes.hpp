// Registers the gate, the exception handler and every route on the app's
// server, in the order the table in routes.cpp gives.
#pragma once

namespace trelm {

struct App;

void register_routes(App& app);

}  // namespace trelm
