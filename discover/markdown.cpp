/*
 * Turns a discovery JSON document into a Markdown report: a heading, the document's "about" text,
 * a totals sentence, one table row per entry of "tools", then a bullet list of "unknown" entries
 * when there are any. discovery_markdown drives the page and calls totals_line and tool_row, which
 * read fields with at(), so a required member that is absent throws from nlohmann::json. Optional
 * members of a tool show as an en dash.
 */
#include <string_view>

#include "discover/discover.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

const char* const kDash = "\xE2\x80\x93";  // EN DASH

std::string text_of(const ordered_json& object, const char* key) { return object.at(key).get<std::string>(); }

std::string joined(const ordered_json& texts) {
  std::string out;
  for (const ordered_json& text : texts) {
    if (!out.empty()) out += ", ";
    out += text.get<std::string>();
  }
  return out;
}

// Numbers are written with dump(), so 3 tools and 1 undeclared give "3 tools, 1 not declared; ".
std::string totals_line(const ordered_json& document) {
  const ordered_json& summary = document.at("summary");
  // An absent currency gives an empty text between the amount and " a month".
  const std::string currency = document.value("currency", std::string());
  return summary.at("tools").dump() + " tools, " + summary.at("undeclared").dump() + " not declared; " +
         summary.at("monthly_spend").dump() + " " + currency + " a month; unused seats " +
         summary.at("unused_seats_monthly").dump() + " " + currency + " a month.\n\n";
}

std::string tool_row(const ordered_json& tool) {
  std::string monthly = kDash;
  std::string cadence = kDash;
  std::string renewal = kDash;
  if (tool.contains("cost")) {
    const ordered_json& cost = tool.at("cost");
    // Only a number replaces the dash; a null or text monthly value keeps it.
    if (cost.at("monthly").is_number()) monthly = cost.at("monthly").dump();
    // Once "cost" is present, "cadence" is required, but "next_renewal" may be absent or null.
    cadence = text_of(cost, "cadence");
    if (cost.contains("next_renewal") && !cost.at("next_renewal").is_null()) renewal = text_of(cost, "next_renewal");
  }
  std::string users = kDash;
  if (tool.contains("users")) {
    const ordered_json& counts = tool.at("users");
    // For example, seen 5 and active 3 give "5 (3)".
    users = counts.at("seen").dump() + " (" + counts.at("active").dump() + ")";
  }
  std::string seats = kDash;
  if (tool.contains("seats")) {
    const ordered_json& paid = tool.at("seats");
    // For example, 2 unused of 10 paid give "2 of 10".
    seats = paid.at("unused").dump() + " of " + paid.at("paid").dump();
  }
  const std::string cells[] = {
      text_of(tool, "vendor"),
      tool.at("declared").get<bool>() ? "yes" : "**no**",
      joined(tool.at("seen_in")),
      monthly,
      cadence,
      renewal,
      users,
      seats,
  };
  // The cells are joined as "| a | b | ... |" with a newline.
  std::string row = "| ";
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    if (i > 0) row += " | ";
    row += cells[i];
  }
  return row + " |\n";
}

}  // namespace

std::string discovery_markdown(const ordered_json& document) {
  std::string out = "# SaaS discovered\n\n";
  out += text_of(document, "about") + "\n\n";
  out += totals_line(document);
  out += "| Tool | Declared | Seen in | Monthly | Cadence | Next renewal | Users (active) | Unused seats |\n";
  out += "|---|---|---|---|---|---|---|---|\n";
  for (const ordered_json& tool : document.at("tools")) out += tool_row(tool);
  // find is used, not at, because "unknown" is optional; an empty array writes no list.
  auto unknown = document.find("unknown");
  if (unknown != document.end() && !unknown->empty()) {
    out += "\nTo check (no vendor in the catalog):\n\n";
    for (const ordered_json& entry : *unknown) {
      // An entry is named by its merchant when it has one, else by its app.
      out += "- " + (entry.contains("merchant") ? text_of(entry, "merchant") : text_of(entry, "app")) + "\n";
    }
  }
  return out;
}

}  // namespace trelm
