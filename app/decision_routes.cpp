// POST /api/decide and POST /api/add: the person's choices about each tool.
#include <httplib.h>

#include <algorithm>
#include <string>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/request_body.hpp"
#include "app/state_change.hpp"
#include "app/tool_choices.hpp"
#include "app/vendor_names.hpp"

namespace trelm {
namespace {

using nlohmann::json;

constexpr std::size_t kToolNameLimit = 80;

bool is_decision(const std::string& decision) {
  return decision == kIncludeChoice || decision == kExcludeChoice || decision == kPersonalChoice;
}

// Only blanks and tabs: the person may mean any other character as part of the name.
std::string trim_blanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// value() rather than operator[] so that a hand-edited state that is not an
// object fails with the same type error as every other reader of it.
void set_decision(json& state, const std::string& tool, const std::string& decision) {
  json decisions = state.value("decisions", json::object());
  decisions[tool] = decision;
  state["decisions"] = std::move(decisions);
}

}  // namespace

void handle_decide(App& app, const httplib::Request& request, httplib::Response& response) {
  const json body = parse_json_body(request.body);
  const std::string vendor = body_member(body, "vendor", std::string());
  const std::string decision = body_member(body, "decision", std::string());
  if (vendor.empty() || !is_decision(decision)) {
    send_json(response, {{"error", "a tool and include, exclude or personal"}}, 400);
    return;
  }
  StateChange change(app);
  set_decision(change.state(), vendor, decision);
  change.save();
  change.reply_with_view(response);
}

void handle_add(App& app, const httplib::Request& request, httplib::Response& response) {
  const json body = parse_json_body(request.body);
  const std::string name = trim_blanks(body_member(body, "name", std::string()));
  if (name.empty() || name.size() > kToolNameLimit) {
    send_json(response, {{"error", "a tool's name, up to 80 characters"}}, 400);
    return;
  }
  StateChange change(app);
  std::string tool = catalog_vendor_name(change.data(), name);
  if (tool.empty()) tool = name;
  json& state = change.state();
  json added = state.value("added", json::array());
  if (!added.is_array()) added = json::array();
  if (std::find(added.begin(), added.end(), json(tool)) == added.end()) added.push_back(tool);
  state["added"] = std::move(added);
  set_decision(state, tool, kIncludeChoice);
  change.save();
  change.reply_with_view(response);
}

}  // namespace trelm
