// Every route the server answers, in one table: the router registers each
// with its handler, the gate refuses a request that announces a body over its
// route's limit, and the guard bounds a body whose length is not announced by
// the same limit. A path is matched whole, byte for byte as written here.
// Adding a route is one line of the table and its handler.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/handlers.hpp"

namespace trelm {

enum class RouteBody {
  // Read whole by the library before the handler runs; a route that takes a
  // body parses it as JSON, which costs many times the text's size.
  json,
  // Read by the route's ReceivingHandler as it comes, whatever its content
  // type, and stored, never parsed: the library would parse a form-encoded
  // body into parameters and refuse one over 8 KiB. Only a POST reads its
  // body so.
  raw,
};

// A JSON body, and the body of any request no route answers.
inline constexpr std::size_t kJsonBodyLimit = 64u << 10;
// A statement upload.
inline constexpr std::size_t kStatementBodyLimit = 32u << 20;

// What a route's memory use grows with.
enum class RouteMemory {
  small,
  // A history or a statement: what the route freed is given back to the
  // system after its reply, or the allocator keeps it for the next.
  large,
};

struct Route {
  std::string_view method;  // "GET" or "POST"
  std::string_view path;
  // A ChangingHandler for a route that may change what the app holds, and
  // a ReceivingHandler for one whose body is raw.
  std::variant<ReadingHandler, ChangingHandler, ReceivingHandler> handler;
  RouteBody body;
  std::size_t body_limit;
  RouteMemory memory = RouteMemory::small;
};

std::span<const Route> route_table();

// The route that answers a method and path; null when none does.
const Route* find_route(std::string_view method, std::string_view path);

// The largest request body the server reads for a method and path: its
// route's limit, or kJsonBodyLimit when no route answers them.
std::size_t body_limit(const std::string& method, const std::string& path);

// The largest limit of any route, the library's own bound on a body.
std::size_t largest_body_limit();

}  // namespace trelm
