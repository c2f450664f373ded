// The one way to change the person's work. A StateChange waits for
// app.mutex and holds it for its whole life, and it is the only way to an
// AppData& (App shows everyone else a const view). When it ends, finished or
// thrown out of, it drops the state view's kept text before the lock goes, so
// no GET /api/state that waits for the lock or starts after the reply
// answers from before the change. A route makes one on its stack after what
// it runs outside the lock (parsing the body, the scan's detection), and
// saves, records and replies through it in the order the route needs.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace httplib {
struct Response;
}

namespace trelm {

struct App;
struct AppData;

class StateChange {
 public:
  explicit StateChange(App& app);
  ~StateChange();
  StateChange(const StateChange&) = delete;
  StateChange& operator=(const StateChange&) = delete;

  AppData& data();

  // Writes the state to state.json (save_state).
  void save();

  // Queues the usage event `name` (record_event).
  void record(const std::string& name, nlohmann::json event_data);

  // Drops the usage events queued so far, undelivered.
  void drop_queued_events();

  // Replies 200 with the state view of the data as changed.
  void reply_with_view(httplib::Response& response);

 private:
  App& app_;
  std::lock_guard<std::mutex> lock_;
};

}  // namespace trelm
