/*
 * Builds anonymous usage events and cleans the text that error events carry. record_event queues
 * an event only after every gate passes: a telemetry URL for this run, a state object with a
 * "telemetry" object, consent true, and an install id. Each event carries the version, the os and
 * a fixed format number "v" of 1. error_where and scrub_message turn a request path and an error
 * message into short texts with no path, address or odd byte in them.
 */
#include "app/usage_events.hpp"

#include <cstring>

#include "app/app_context.hpp"
#include "common/names.hpp"

namespace trelm {

void record_event(App& app, const std::string& name, nlohmann::json data) {
  if (app.telemetry_url.empty()) return;
  const nlohmann::json& state = app.data.state;
  if (!state.is_object()) return;
  auto telemetry = state.find("telemetry");
  if (telemetry == state.end() || !telemetry->is_object()) return;
  // value throws if "consent" is present but not a boolean; after drop_mistyped_state_members it
  // can only be one.
  if (!telemetry->value("consent", false)) return;
  auto install = telemetry->find("install");
  // The install id is copied into the event as it is stored, whatever its type.
  if (install == telemetry->end()) return;
  app.outbox.push_back({{"app", app.options.version},
                        {"data", std::move(data)},
                        {"event", name},
                        {"install", *install},
                        {"os", operating_system()},
                        {"v", 1}});
}

std::string error_where(std::string_view path) {
  // Drops the five bytes of "/api/". Other bytes are filtered, so "/api/save-report" gives
  // "savereport", and a path with no lower-case letter gives "page".
  if (path.starts_with("/api/")) path.remove_prefix(5);
  std::string where;
  for (char c : path) {
    if (((c >= 'a' && c <= 'z') || c == '_') && where.size() < 40) where += c;
  }
  return where.empty() ? "page" : where;
}

std::string scrub_message(std::string_view message) {
  std::string joined;
  std::size_t start = 0;
  for (;;) {
    // Splits on tab, newline and space; two separators in a row yield an empty piece, so the
    // joined text keeps one space for each separator.
    std::size_t end = message.find_first_of("\t\n ", start);
    std::string_view piece = message.substr(start, end == std::string_view::npos ? end : end - start);
    // A word containing a slash, an at sign or a backslash is replaced whole. Example: "cannot
    // open /tmp/x" becomes "cannot open (removed)".
    joined += piece.find_first_of("/@\\") == std::string_view::npos ? std::string(piece) : "(removed)";
    if (end == std::string_view::npos) break;
    joined += ' ';
    start = end + 1;
  }
  std::string kept;
  for (char c : joined) {
    // The c != '\0' test is needed because strchr finds the terminating zero of its set, which
    // would otherwise let a zero byte through.
    if (ascii_alnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr(" .,:;()'_+-", c) != nullptr))
      kept += c;
    if (kept.size() == 200) break;
  }
  return kept;
}

}  // namespace trelm
