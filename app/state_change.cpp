/*
 * StateChange locks app.mutex once the statements are counted. State edits go to a copy and a new
 * detection is staged; save writes both to disk and only then moves them into the app's data. The
 * destructor drops the kept view.
 */
#include "app/state_change.hpp"

#include <httplib.h>

#include <utility>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/state_view.hpp"
#include "app/usage_events.hpp"

namespace trelm {
namespace {

// The statements are counted before the lock is taken, so that the view the
// change may reply with reads none under it.
std::mutex& counted_then_mutex(App& app) {
  count_statements(app.data);
  return app.mutex;
}

}  // namespace

StateChange::StateChange(App& app) : app_(app), lock_(counted_then_mutex(app)) {}

StateChange::~StateChange() { app_.changeable_data_.kept_view.reset(); }

const AppData& StateChange::data() const { return app_.changeable_data_; }

nlohmann::json& StateChange::state() {
  // The first call copies the live state, and edits touch only that copy, so a change never saved
  // leaves data.state as it was.
  if (!state_) state_ = app_.changeable_data_.state;
  return *state_;
}

void StateChange::replace_detection(nlohmann::json detected, std::string text) {
  detection_ = Detection{std::move(detected), std::move(text)};
}

void StateChange::save() {
  AppData& data = app_.changeable_data_;
  const nlohmann::json& state = state_ ? *state_ : data.state;
  if (detection_) {
    save_documents(data.data_dir, state, detection_->text);
  } else {
    save_documents(data.data_dir, state);
  }
  // Reached only after save_documents returns; if it throws, both stay staged and the app's data
  // is unchanged.
  if (state_) {
    data.state = std::move(*state_);
    state_.reset();
  }
  if (detection_) {
    replaced_detection_ = std::exchange(data.detected, std::move(detection_->document));
    detection_.reset();
  }
}

void StateChange::reload() { load_state(app_.changeable_data_, stamp_now(app_.options)); }

void StateChange::record(const std::string& name, nlohmann::json event_data) {
  record_event(app_, name, std::move(event_data));
}

void StateChange::drop_queued_events() { app_.outbox.clear(); }

void StateChange::reply_with_view(httplib::Response& response) {
  send_json(response, state_view(app_.changeable_data_), 200);
}

}  // namespace trelm
