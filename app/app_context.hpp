// Everything the running app owns, in one object that run_app creates and
// every handler reaches by reference. The token, port, policy and endpoint
// are fixed before the server listens and then only read, as are `data`'s
// `data_dir` and `catalog`; the rest of `data`, and `outbox`, are touched
// only under `mutex`. `data` is a const view: start_app fills it, and after
// that the person's work changes only through a StateChange
// (app/state_change.hpp).
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/data_folder.hpp"
#include "app/incoming_uploads.hpp"

namespace httplib {
class Server;
}

namespace trelm {

class FolderLock;

struct App {
  explicit App(AppOptions app_options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppOptions options;
  // Held from before the data folder is read until the last of the rest is gone.
  std::unique_ptr<FolderLock> folder_lock;

 private:
  friend class StateChange;
  friend void start_app(App& app);
  AppData changeable_data_;

 public:
  const AppData& data = changeable_data_;
  // Mutable so that a route that only reads, which gets a const App, can
  // still wait for the routes that change.
  mutable std::mutex mutex;
  std::string page_token;
  std::string telemetry_url;  // empty: usage data is off for this run
  std::string connect_src;
  std::vector<nlohmann::json> outbox;
  // Has a lock of its own: uploads are received outside `mutex`.
  IncomingUploads incoming_uploads;
  int bound_port = 0;
  // The data folder was there already and its mode lets other accounts in:
  // the banner says so, and the mode stays as its owner set it.
  bool data_folder_open_to_others = false;
  std::unique_ptr<httplib::Server> server;
};

// Everything before the banner: catalog, data folder and its lock, state,
// token, usage-data endpoint, the server with its gate and routes, and the
// bound port.
void start_app(App& app);

// "http://127.0.0.1:<port>/#t=<token>".
std::string page_address(const App& app);

// The four lines that tell the person where the page is; the data folder as
// chosen, not made absolute, and a fifth after it when others may look into
// that folder.
void print_banner(const App& app, std::ostream& out);

// Accepts connections until the server stops; returns 0.
int serve(App& app);

// The usage-data endpoint for the options' "telemetry" value and the
// environment: "" when usage data is off.
std::string choose_telemetry_url(const std::string& telemetry);

// The connect-src sources of the page's content security policy.
std::string connect_src_for(const std::string& telemetry_url);

}  // namespace trelm
