// Anonymous usage events. The program never sends them itself: record_event
// queues an event in the in-memory outbox, and the page fetches the outbox
// and posts each event to the endpoint. Events are queued only while usage
// data is on for this run and the person has said yes. Callers hold
// app.mutex.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/system_name.hpp"  // operating_system(), the events' "os"

namespace trelm {

struct App;

void record_event(App& app, const std::string& name, nlohmann::json data);

// The "where" of an error event: the path's lower-case letters and
// underscores after "/api/", at most 40 bytes, or "page".
std::string error_where(std::string_view path);

// An error message with every piece that could name a path or an address
// removed and every unusual byte dropped, at most 200 bytes.
std::string scrub_message(std::string_view message);

}  // namespace trelm
