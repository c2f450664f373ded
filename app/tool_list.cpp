/*
 * Builds the page's tool list from the detection document and the state. Detected items come
 * first, in detection order, each read from its item. Then comes each name in state "added" that
 * the scan did not find, with its category and path taken from the catalog. Every entry gets its
 * decision from state "decisions". A name seen by the scan is never listed twice.
 */
#include "app/tool_list.hpp"

#include <set>
#include <string>

#include "app/data_folder.hpp"
#include "app/vendor_names.hpp"
#include "common/json_member.hpp"

namespace trelm {
namespace {

using nlohmann::json;

std::string decision_for(const json& state, const std::string& name) {
  // value gives "" when the name has no entry, which the page reads as undecided.
  return member_or(state, "decisions", Empty<json>::object).value(name, std::string());
}

// Takes the category from the first catalog vendor with this name, or "" when none matches. The
// path comes from that category's "path", and falls back to "decide" when the category or its path
// is absent.
json added_tool(const json& catalog, const std::string& name, const std::string& decision) {
  std::string category;
  for (const json& vendor : member_or(catalog, "vendors", Empty<json>::array)) {
    if (vendor_is(vendor, name)) {
      category = vendor.value("category", std::string());
      break;
    }
  }
  std::string path = "decide";
  const json& categories = member_or(catalog, "categories", Empty<json>::object);
  if (categories.is_object() && categories.contains(category)) {
    path = categories.at(category).value("path", std::string("decide"));
  }
  // An added tool has no evidence, counts as used and is never website-only, because nothing was
  // measured for it.
  return {{"added", true}, {"category", category}, {"decision", decision}, {"evidence", ""},
          {"path", path},  {"used", true},         {"vendor", name},       {"website_only", false}};
}

}  // namespace

json tool_list(const AppData& app) {
  json tools = json::array();
  std::set<std::string> detected_names;
  for (const json& item : member_or(app.detected, "detected", Empty<json>::array)) {
    // vendor_of raises the library's type error for an item that is not an object.
    std::string name = vendor_of(item);
    detected_names.insert(name);
    tools.push_back({{"added", false},
                     {"category", item.value("category", std::string())},
                     {"decision", decision_for(app.state, name)},
                     {"evidence", item.value("evidence", std::string())},
                     {"path", item.value("path", std::string("decide"))},
                     {"used", item.value("used", false)},
                     {"vendor", name},
                     {"website_only", is_website_only(item)}});
  }
  for (const json& added : member_or(app.state, "added", Empty<json>::array)) {
    // get<std::string> throws for a non-text element; drop_mistyped_state_members leaves only text
    // elements in "added".
    std::string name = added.get<std::string>();
    // Only detected names are skipped; the set is not updated by this loop.
    if (detected_names.count(name) != 0) continue;
    tools.push_back(added_tool(app.catalog, name, decision_for(app.state, name)));
  }
  return tools;
}

// Example: an item whose "browser" has "visits" 0 and which has no "installed" member gives true;
// any nonzero visit count, or an "installed" member of any value, gives false.
bool is_website_only(const json& item) {
  auto browser = item.find("browser");
  if (browser == item.end()) return false;
  // A "browser" that is not an object fails with the library's type error.
  if (integer_or(*browser, "visits", 0LL) != 0) return false;
  return !item.contains("installed");
}

}  // namespace trelm
