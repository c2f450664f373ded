/*
 * Keeps the routes in one constant array that the other functions read in place: route_table hands
 * it out as a span, find_route scans it in order for a method and path, and the body limits come
 * from its entries.
 */
#include "app/route_table.hpp"

#include <algorithm>

namespace trelm {
namespace {

using enum RouteBody;
// kLarge fills the last field; a route that omits it keeps the struct's default, small.
constexpr RouteMemory kLarge = RouteMemory::large;

// In the order the router registers them.
constexpr Route kRoutes[] = {
    {"GET", "/", handle_index_html, json, kJsonBodyLimit},
    {"GET", "/app.css", handle_app_css, json, kJsonBodyLimit},
    {"GET", "/favicon.svg", handle_favicon_svg, json, kJsonBodyLimit},
    {"GET", "/app.js", handle_app_js, json, kJsonBodyLimit},
    {"GET", "/api/state", handle_state, json, kJsonBodyLimit},
    {"POST", "/api/scan", handle_scan, json, kJsonBodyLimit, kLarge},
    {"POST", "/api/decide", handle_decide, json, kJsonBodyLimit},
    {"POST", "/api/add", handle_add, json, kJsonBodyLimit},
    {"POST", "/api/statement", handle_statement, raw, kStatementBodyLimit, kLarge},
    {"POST", "/api/statement/remove", handle_statement_remove, json, kJsonBodyLimit},
    {"POST", "/api/report", handle_report, json, kJsonBodyLimit, kLarge},
    {"GET", "/api/file", handle_file, json, kJsonBodyLimit},
    {"POST", "/api/telemetry", handle_telemetry, json, kJsonBodyLimit},
    // Empties the queue of usage events as it hands them over.
    {"GET", "/api/telemetry/outbox", handle_outbox, json, kJsonBodyLimit},
    {"POST", "/api/forget", handle_forget, json, kJsonBodyLimit},
};

}  // namespace

std::span<const Route> route_table() { return kRoutes; }

const Route* find_route(std::string_view method, std::string_view path) {
  for (const Route& route : kRoutes) {
    // Both are compared byte for byte, so "/api/scan/" or "post" finds no route.
    if (route.method == method && route.path == path) return &route;
  }
  return nullptr;
}

std::size_t body_limit(const std::string& method, const std::string& path) {
  const Route* route = find_route(method, path);
  // A path no route answers is still bounded, by 64 KiB.
  return route != nullptr ? route->body_limit : kJsonBodyLimit;
}

std::size_t largest_body_limit() {
  std::size_t largest = 0;
  // Starting from 0, this ends at kStatementBodyLimit (32 MiB), the only limit above 64 KiB.
  for (const Route& route : kRoutes) largest = std::max(largest, route.body_limit);
  return largest;
}

}  // namespace trelm
