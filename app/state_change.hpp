// The one way to change the person's work. A StateChange waits for
// app.mutex and holds it for its whole life. A route changes copies through
// it: state() is a copy of the state document, and the scan hands over its
// new detection document; save() writes them, and only once they are on the
// disk do they become what the app holds. A change that fails to save, or
// is never saved, leaves the app, its view and its files as they were. When
// it ends, finished or thrown out of, it drops the state view's kept text
// before the lock goes, so no GET /api/state that waits for the lock or
// starts after the reply answers from before the change. A route makes one
// on its stack after what it runs outside the lock (parsing the body, the
// scan's detection), and saves, records and replies through it in the order
// the route needs.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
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

  // What the app holds: a change shows here once it is saved.
  const AppData& data() const;

  // The state document to change, a copy of the app's made on first use.
  nlohmann::json& state();

  // The scan's detection document, and its text for detected.json.
  void replace_detection(nlohmann::json detected, std::string text);

  // Writes the changed documents (save_documents: state.json, with
  // detected.json when there is a new one) and then makes them the app's.
  // When a write fails it throws, and nothing has changed.
  void save();

  // Reads the data folder's documents again (load_state), as forget does
  // after it removed them.
  void reload();

  // Queues the usage event `name` (record_event).
  void record(const std::string& name, nlohmann::json event_data);

  // Drops the usage events queued so far, undelivered.
  void drop_queued_events();

  // Replies 200 with the state view of the data as saved.
  void reply_with_view(httplib::Response& response);

 private:
  struct Detection {
    nlohmann::json document;
    std::string text;
  };

  App& app_;
  // Before the lock, so that what they hold (after a save, what they
  // replaced: a detection document runs to megabytes) is freed after it.
  std::optional<nlohmann::json> state_;
  std::optional<Detection> detection_;
  nlohmann::json replaced_detection_;
  std::lock_guard<std::mutex> lock_;
};

}  // namespace trelm
