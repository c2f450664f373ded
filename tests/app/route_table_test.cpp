#include "app/route_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using testing::RunningApp;

// The router registers every line of the table: each path reaches its own
// handler, not the library's reply for a path no route answers, whose body
// is empty. A statement's name is given, so its upload is refused as having
// no rows rather than stored.
TEST(RouteTable, EveryRouteReachesItsHandler) {
  RunningApp running;
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const Route& route : route_table()) {
    const std::string path(route.path);
    EXPECT_TRUE(seen.emplace(route.method, route.path).second) << path << " twice";
    EXPECT_TRUE(route.body == RouteBody::json || route.method == "POST") << path;
    httplib::Result reply = route.method == "GET" ? running.get(path) : running.post(path + "?name=x.csv", "{}");
    ASSERT_TRUE(reply) << path;
    EXPECT_FALSE(reply->status == 404 && reply->body.empty()) << route.method << " " << path;
  }
  httplib::Result unknown = running.get("/api/nothing");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->body, "");
}

// A path is matched whole and as written: a dot in it is only a dot.
TEST(RouteTable, APathMatchesOnlyItself) {
  RunningApp running;
  for (const char* path : {"/appxcss", "/app.cssx", "/api/state/", "/api/statex"}) {
    httplib::Result reply = running.get(path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 404) << path;
  }
}

TEST(RouteTable, OnlyTheStatementUploadTakesALargeBody) {
  for (const Route& route : route_table()) {
    const bool upload = route.method == "POST" && route.path == "/api/statement";
    EXPECT_EQ(route.body_limit, upload ? kStatementBodyLimit : kJsonBodyLimit) << route.path;
    EXPECT_EQ(route.body, upload ? RouteBody::raw : RouteBody::json) << route.path;
    EXPECT_EQ(body_limit(std::string(route.method), std::string(route.path)), route.body_limit) << route.path;
  }
  EXPECT_EQ(body_limit("GET", "/api/statement"), kJsonBodyLimit);
  EXPECT_EQ(body_limit("POST", "/nowhere"), kJsonBodyLimit);
  EXPECT_EQ(largest_body_limit(), kStatementBodyLimit);
}

// What these free is given back after their reply; no other route holds
// enough to be worth the call.
TEST(RouteTable, TheRoutesThatHoldAHistoryOrAStatementGiveTheirMemoryBack) {
  std::set<std::pair<std::string_view, std::string_view>> large;
  for (const Route& route : route_table()) {
    if (route.memory == RouteMemory::large) large.emplace(route.method, route.path);
  }
  EXPECT_EQ(large, (std::set<std::pair<std::string_view, std::string_view>>{
                       {"POST", "/api/scan"}, {"POST", "/api/statement"}, {"POST", "/api/report"}}));
}

}  // namespace
}  // namespace trelm
