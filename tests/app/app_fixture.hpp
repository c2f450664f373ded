// An app started in the test process on a free port of 127.0.0.1, with a
// temporary data folder, and a client that speaks to it as the page does.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_context.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm::testing {

class RunningApp {
 public:
  // Usage data is off unless the options say otherwise.
  explicit RunningApp(AppOptions options = {});
  ~RunningApp();

  App& app() { return *app_; }
  const std::filesystem::path& data_dir() const { return data_dir_.path(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(app_->bound_port); }

  // A client whose requests carry the right Host header and, for with_token, the page token.
  std::unique_ptr<httplib::Client> client(bool with_token = true) const;

  // GET or POST with the token.
  httplib::Result get(const std::string& path) const;
  httplib::Result post(const std::string& path, const std::string& body,
                       const std::string& content_type = "application/json") const;

 private:
  TempDir data_dir_;
  std::unique_ptr<App> app_;
  std::thread thread_;
};

// The "os" every usage event names, written out for each system the tests
// run on (tests/windows/smoke-test checks it in the real Windows program).
#ifdef _WIN32
inline constexpr std::string_view kEventOs = "windows";
#else
inline constexpr std::string_view kEventOs = "linux";
#endif

AppOptions options_in(const std::filesystem::path& data_dir);

// Options for the data folder `folder`/data, with `catalog` written to
// `folder`/catalog.json and used in place of the built-in one.
AppOptions options_with_catalog(const std::filesystem::path& folder, std::string_view catalog);

// The reply's body parsed as JSON, discarded when it is not JSON; a failed
// request fails the test and gives null.
nlohmann::json reply_json(const httplib::Result& reply);

// The usage events waiting in the outbox.
nlohmann::json outbox_events(const RunningApp& running);

// The data folder's state.json parsed, discarded when it is not JSON.
nlohmann::json saved_state(const std::filesystem::path& data_dir);

}  // namespace trelm::testing
