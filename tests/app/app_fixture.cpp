/*
 * Test fixture that runs a whole App on a background thread against a temporary data folder, with
 * clients for HTTP calls to it and helpers to build options, read replies and read saved state.
 * The constructor returns only once the server accepts, and the destructor stops the server before
 * joining the thread.
 */
#include "tests/app/app_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace trelm::testing {

RunningApp::RunningApp(AppOptions options) {
  // The fixture's own folder is used only when the options name none; "default" telemetry becomes
  // off and a browser is never opened.
  if (options.data_dir.empty()) options.data_dir = data_dir_.path();
  if (options.telemetry == "default") options.telemetry = "off";
  options.open_browser = false;
  app_ = std::make_unique<App>(options);
  start_app(*app_);
  thread_ = std::thread([this] { serve(*app_); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  while (!app_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RunningApp::~RunningApp() {
  // Stopping must come first: serve returns only after stop, so joining first would never end.
  app_->server->stop();
  thread_.join();
}

std::unique_ptr<httplib::Client> RunningApp::client(bool with_token) const {
  // Each request sends the Host value from host() and, when asked, the page token, with 60-second
  // read and write timeouts.
  auto client = std::make_unique<httplib::Client>("127.0.0.1", app_->bound_port);
  httplib::Headers headers = {{"Host", host()}};
  if (with_token) headers.emplace("X-Trelm-Token", app_->page_token);
  client->set_default_headers(headers);
  client->set_read_timeout(60);
  client->set_write_timeout(60);
  return client;
}

httplib::Result RunningApp::get(const std::string& path) const { return client()->Get(path); }

httplib::Result RunningApp::post(const std::string& path, const std::string& body,
                                 const std::string& content_type) const {
  return client()->Post(path, body, content_type);
}

AppOptions options_in(const std::filesystem::path& data_dir) {
  AppOptions options;
  options.data_dir = data_dir;
  return options;
}

AppOptions options_with_catalog(const std::filesystem::path& folder, std::string_view catalog) {
  write_file(folder / "catalog.json", catalog);
  AppOptions options = options_in(folder / "data");
  options.catalog_path = folder / "catalog.json";
  return options;
}

nlohmann::json reply_json(const httplib::Result& reply) {
  EXPECT_TRUE(reply);
  // Parsing with exceptions off turns a body that is not JSON into a discarded value; a failed
  // request records a test failure and gives null.
  return reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
}

nlohmann::json outbox_events(const RunningApp& running) {
  return reply_json(running.get("/api/telemetry/outbox"))["events"];
}

nlohmann::json saved_state(const std::filesystem::path& data_dir) {
  // A state file that is not JSON gives a discarded value rather than an exception.
  return nlohmann::json::parse(read_file(data_dir / "state.json"), nullptr, false);
}

}  // namespace trelm::testing
