#include "app/state_change.hpp"

#include <httplib.h>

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

AppData& StateChange::data() { return app_.changeable_data_; }

void StateChange::save() { save_state(app_.changeable_data_); }

void StateChange::record(const std::string& name, nlohmann::json event_data) {
  record_event(app_, name, std::move(event_data));
}

void StateChange::drop_queued_events() { app_.outbox.clear(); }

void StateChange::reply_with_view(httplib::Response& response) {
  send_json(response, state_view(app_.changeable_data_), 200);
}

}  // namespace trelm
