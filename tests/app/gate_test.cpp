#include "app/gate.hpp"

#include <gtest/gtest.h>

#include "tests/app/app_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace trelm {
namespace {

using testing::RunningApp;

// The policy as sent when no usage data URL is set. PolicyNamesTheUsageDataOrigin shows
// connect-src gaining that URL's origin when one is.
const char* const kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' blob: data:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// ASSERT_TRUE inside a void helper returns from the helper only, so a missing reply skips the
// header checks but the test goes on.
void expect_security_headers(const httplib::Result& reply, const std::string& what) {
  ASSERT_TRUE(reply) << what;
  EXPECT_EQ(reply->get_header_value("Content-Security-Policy"), kPolicy) << what;
  EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(reply->get_header_value("Referrer-Policy"), "no-referrer") << what;
  EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store") << what;
}

TEST(Gate, HostMustNameThisServerOnItsPort) {
  RunningApp running;
  const std::string port = std::to_string(running.app().bound_port);
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},  {"localhost:" + port, 200},       {"localhost", 403},
      {"127.0.0.1", 403},          {"evil.example:" + port, 403},    {"LOCALHOST:" + port, 403},
      {"localhost.:" + port, 403}, {"127.0.0.1:" + port + "0", 403}, {"", 403},
  };
  for (const Case& c : cases) {
    httplib::Client client("127.0.0.1", running.app().bound_port);
    httplib::Result reply = client.Get("/", {{"Host", c.host}});
    ASSERT_TRUE(reply) << c.host;
    EXPECT_EQ(reply->status, c.status) << c.host;
    expect_security_headers(reply, c.host);
    if (c.status == 403) {
      EXPECT_EQ(reply->body, "not this server") << c.host;
      EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain") << c.host;
    }
  }
}

TEST(Gate, ApiPathsNeedThePageToken) {
  RunningApp running;
  std::string token = running.app().page_token;
  std::string one_wrong = token;
  // Flips the last byte to a different digit, '0' to '1' and anything else to '0', so the length
  // matches and exactly one byte differs.
  one_wrong.back() = one_wrong.back() == '0' ? '1' : '0';
  struct Case {
    std::string name;
    httplib::Headers headers;
    std::string path;
    bool refused;
  };
  // A token in the query does not count, and an unknown /api/ path is refused before routing, with
  // 403 rather than 404. "/api" alone lacks the trailing slash, so it is not gated.
  const Case cases[] = {
      {"no token", {}, "/api/state", true},
      {"short token", {{"X-Trelm-Token", token.substr(1)}}, "/api/state", true},
      {"one wrong byte", {{"X-Trelm-Token", one_wrong}}, "/api/state", true},
      {"token in the query", {}, "/api/state?token=" + token, true},
      {"unknown api path", {}, "/api/nothing-here", true},
      {"page without token", {}, "/", false},
      {"icon without token", {}, "/favicon.svg", false},
      {"'/api' is not under /api/", {}, "/api", false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<httplib::Client> client = running.client(/*with_token=*/false);
    httplib::Result reply = client->Get(c.path, c.headers);
    ASSERT_TRUE(reply) << c.name;
    expect_security_headers(reply, c.name);
    if (c.refused) {
      EXPECT_EQ(reply->status, 403) << c.name;
      EXPECT_EQ(reply->body, R"({"error":"open Trelm's page from the address Trelm printed"})") << c.name;
      EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json") << c.name;
    } else {
      // Passing the gate only means no 403, since "/api" can still get the library's 404.
      EXPECT_NE(reply->status, 403) << c.name;
    }
  }
}

TEST(Gate, LibraryRepliesCarryTheHeadersToo) {
  RunningApp running;
  httplib::Result missing = running.client(false)->Get("/no-such-page");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  expect_security_headers(missing, "404");

  // The "." of "/app.css" matches only itself, so a look-alike path falls through to 404.
  httplib::Result dotted = running.client(false)->Get("/appXcss");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->status, 404) << "paths match literally";

  // One byte over 32 MiB, 33,554,433 bytes, is refused with 413 by the library, and the gate's
  // headers still come with it.
  std::string big((32u << 20) + 1, 'x');
  httplib::Result too_big = running.post("/api/statement?name=a.csv", big, "text/csv");
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 413);
  expect_security_headers(too_big, "413");
}

TEST(PageFiles, ServeTheEmbeddedTextsWithTheirTypes) {
  RunningApp running;
  struct Case {
    std::string path;
    std::string content_type;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8"},
      {"/app.css", "text/css; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
  };
  for (const Case& c : cases) {
    httplib::Result reply = running.client(false)->Get(c.path);
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, 200) << c.path;
    EXPECT_EQ(reply->get_header_value("Content-Type"), c.content_type) << c.path;
    EXPECT_FALSE(reply->body.empty()) << c.path;
  }
  EXPECT_EQ(running.client(false)->Get("/favicon.svg")->body.size(), 260u);
}

TEST(Gate, TokenComparisonNeedsEqualLengthAndBytes) {
  // Unequal lengths, the empty string included, compare unequal before any byte is looked at.
  EXPECT_TRUE(equal_in_constant_time("abc", "abc"));
  EXPECT_FALSE(equal_in_constant_time("abd", "abc"));
  EXPECT_FALSE(equal_in_constant_time("ab", "abc"));
  EXPECT_FALSE(equal_in_constant_time("", "abc"));
}

TEST(Gate, PolicyNamesTheUsageDataOrigin) {
  struct Case {
    std::string url;
    std::string connect_src;
  };
  // The origin keeps the scheme, host and port and drops the path. An empty URL adds nothing, and
  // a string without a scheme leaves "'self' " with a trailing space.
  const Case cases[] = {
      {"", "'self'"},
      {"https://events.example.com:8443/v1/events", "'self' https://events.example.com:8443"},
      {"https://events.example.com", "'self' https://events.example.com"},
      {"no scheme here", "'self' "},
  };
  for (const Case& c : cases) EXPECT_EQ(connect_src_for(c.url), c.connect_src) << c.url;

  AppOptions options;
  options.telemetry = "https://t.example.org/v1/events";
  RunningApp running(options);
  httplib::Result reply = running.client(false)->Get("/");
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->get_header_value("Content-Security-Policy").find("connect-src 'self' https://t.example.org; "),
            std::string::npos);
}

TEST(Gate, TelemetryEndpointFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::string telemetry;
    std::string url;
  };
  // An explicit setting wins over the environment. Under "default", an unset variable gives the
  // built-in URL, while an empty value or "off" gives none.
  const Case cases[] = {
      {std::nullopt, "default", TRELM_TELEMETRY_DEFAULT_FOR_TESTS},
      {"", "default", ""},
      {"off", "default", ""},
      {"https://x.example/v1/events", "default", "https://x.example/v1/events"},
      {"https://x.example/v1/events", "off", ""},
      {std::nullopt, "https://y.example/v1/events", "https://y.example/v1/events"},
  };
  for (const Case& c : cases) {
    // The variable is set, or left unset for nullopt, for this iteration's scope only.
    testing::ScopedEnv env("TRELM_TELEMETRY_URL", c.env);
    EXPECT_EQ(choose_telemetry_url(c.telemetry), c.url) << c.env.value_or("(unset)") << " " << c.telemetry;
  }
}

}  // namespace
}  // namespace trelm
