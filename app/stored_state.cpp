/*
 * Checks the two stored documents against fixed tables of the shapes the program writes, and
 * strips members whose JSON kind differs. A Shape gives a kind and, for an object, either the keys
 * it knows (Member entries) or one shape for every key; for an array it gives the shape of each
 * element. drop_mistyped walks a value along its Shape. At each level it erases wrong-kind
 * elements or members before descending into the survivors, so each recursive call gets a value of
 * the kind it expects. The state entry point then also removes a report that lost its files or a
 * valid stamp.
 */
#include "app/stored_state.hpp"

#include <span>
#include <string>

#include "app/data_folder.hpp"

namespace trelm {
namespace {

using nlohmann::json;

enum class Kind { text, flag, number, object, array };

struct Shape;

// Pairs a key with the shape its value must have; the key is compared to each member name with
// std::string's == against a C string.
struct Member {
  const char* key;
  const Shape* shape;
};

// What a stored value holds. An object lists the members it may hold, or
// gives one shape for every member whatever its name; an array gives the
// shape of its elements.
struct Shape {
  Kind kind;
  std::span<const Member> members = {};
  // Takes precedence over members in member_shape, and must be non-null for an array shape, since
  // drop_mistyped dereferences it for every array.
  const Shape* each = nullptr;
};

const Shape kText{.kind = Kind::text};
const Shape kFlag{.kind = Kind::flag};
const Shape kNumber{.kind = Kind::number};
const Shape kTexts{.kind = Kind::array, .each = &kText};

const Member kFileMembers[] = {{"label", &kText}, {"name", &kText}};
const Shape kFile{.kind = Kind::object, .members = kFileMembers};
const Shape kFiles{.kind = Kind::array, .each = &kFile};
const Member kReportMembers[] = {{"files", &kFiles}, {"folder", &kText}, {"markdown", &kText}, {"stamp", &kText}};
const Member kTelemetryMembers[] = {{"consent", &kFlag}, {"install", &kText}};
// Each member of "decisions" must be text whatever its key, so a decision that is a number or an
// object is dropped alone and the rest stay.
const Shape kDecisions{.kind = Kind::object, .each = &kText};
const Shape kReport{.kind = Kind::object, .members = kReportMembers};
const Shape kTelemetry{.kind = Kind::object, .members = kTelemetryMembers};
const Member kStateMembers[] = {
    {"added", &kTexts},  {"decisions", &kDecisions}, {"report", &kReport},
    {"scanned", &kFlag}, {"telemetry", &kTelemetry},
};
const Shape kState{.kind = Kind::object, .members = kStateMembers};

const Member kSourceMembers[] = {
    {"apps_read", &kNumber}, {"browser", &kText}, {"error", &kText},  {"kind", &kText},
    {"matched", &kNumber},   {"profile", &kText}, {"reason", &kText}, {"visits_read", &kNumber},
};
const Shape kSource{.kind = Kind::object, .members = kSourceMembers};
const Member kBrowserMembers[] = {
    {"app_hosts_known", &kFlag}, {"browsers", &kTexts}, {"days", &kNumber},
    {"first_seen", &kText},      {"hosts", &kTexts},    {"last_seen", &kText},
    {"seconds", &kNumber},       {"visits", &kNumber},  {"website_visits", &kNumber},
};
const Shape kBrowser{.kind = Kind::object, .members = kBrowserMembers};
const Member kItemMembers[] = {
    {"added", &kFlag}, {"browser", &kBrowser}, {"category", &kText}, {"evidence", &kText}, {"installed", &kTexts},
    {"path", &kText},  {"path_why", &kText},   {"used", &kFlag},     {"vendor", &kText},
};
const Shape kItem{.kind = Kind::object, .members = kItemMembers};
const Member kSessionMembers[] = {
    {"browser", &kText}, {"end", &kText},    {"seconds", &kNumber},
    {"start", &kText},   {"vendor", &kText}, {"visits", &kNumber},
};
const Shape kSession{.kind = Kind::object, .members = kSessionMembers};
const Shape kSources{.kind = Kind::array, .each = &kSource};
const Shape kItems{.kind = Kind::array, .each = &kItem};
const Shape kSessions{.kind = Kind::array, .each = &kSession};
const Member kDetectionMembers[] = {
    {"about", &kText},         {"as_of", &kText},      {"detected", &kItems},
    {"sessions", &kSessions},  {"sources", &kSources}, {"unmatched_visits", &kNumber},
    {"window_days", &kNumber},
};
const Shape kDetection{.kind = Kind::object, .members = kDetectionMembers};

bool fits(const json& value, Kind kind) {
  switch (kind) {
    case Kind::text:
      return value.is_string();
    case Kind::flag:
      return value.is_boolean();
    case Kind::number:
      return value.is_number();
    case Kind::object:
      return value.is_object();
    case Kind::array:
      return value.is_array();
  }
  // Reached only for a Kind value outside the five enumerators; it also keeps compilers from
  // warning that control can leave the function without a return.
  return false;
}

// The shape of an object's member, or none for a member the program never writes.
const Shape* member_shape(const Shape& object, const std::string& key) {
  // A shape with each set never looks at its members list; an object shape with neither gives
  // nullptr for every key, so all its members are kept.
  if (object.each != nullptr) return object.each;
  for (const Member& member : object.members) {
    if (key == member.key) return member.shape;
  }
  return nullptr;
}

// `value` already has the shape's kind. The walk follows the shape, which
// is a few levels deep, never the value's own nesting.
void drop_mistyped(json& value, const Shape& shape) {
  // Text, flag and number shapes need no work: their kind was already checked by the caller's
  // fits.
  if (shape.kind == Kind::array) {
    json::array_t& elements = value.get_ref<json::array_t&>();
    // Erasing before the walk is what keeps the precondition, because every element left has the
    // element kind. Example: "added": ["a", 3, "b"] becomes ["a", "b"].
    std::erase_if(elements, [&](const json& element) { return !fits(element, shape.each->kind); });
    for (json& element : elements) drop_mistyped(element, *shape.each);
  } else if (shape.kind == Kind::object) {
    json::object_t& members = value.get_ref<json::object_t&>();
    std::erase_if(members, [&](const auto& member) {
      const Shape* expected = member_shape(shape, member.first);
      // Unknown keys (expected is nullptr) survive whatever their type; only a known key with a
      // value of another kind is removed.
      return expected != nullptr && !fits(member.second, expected->kind);
    });
    for (auto& [key, member] : members) {
      if (const Shape* expected = member_shape(shape, key)) drop_mistyped(member, *expected);
    }
  }
}

// After its members of the wrong type are gone: whether the report still has
// what the page draws (its files) and what names its folder (a stamp).
bool is_whole_report(const json& report) {
  // After drop_mistyped, "files", if present, is an array; it may be empty and still count.
  const auto files = report.find("files");
  const auto stamp = report.find("stamp");
  // The is_string test keeps get_ref from throwing even when the function is called on a report
  // that was not cleaned first.
  return files != report.end() && stamp != report.end() && stamp->is_string() &&
         is_report_stamp(stamp->get_ref<const std::string&>());
}

}  // namespace

void drop_mistyped_state_members(json& state) {
  // get_ref in drop_mistyped would throw on a non-object, so a non-object state is returned
  // untouched.
  if (!state.is_object()) return;
  drop_mistyped(state, kState);
  const auto report = state.find("report");
  // The report check must come after the walk. A "report" that was not an object is already gone
  // by then, so find misses it; one with a mistyped "stamp" has lost its stamp and is erased here.
  if (report != state.end() && !is_whole_report(*report)) state.erase(report);
}

void drop_mistyped_detection_members(json& detected) {
  // Unlike state, the detection document has no whole-member check: mistyped parts are dropped and
  // the rest kept.
  if (detected.is_object()) drop_mistyped(detected, kDetection);
}

}  // namespace trelm
