/*
 * Renders a detect result document as Markdown: a heading with the as_of date and the window, a
 * table with one row per "detected" entry, a "Sources" list with one line per source, then the
 * count of unmatched visits. Entries and sources come out in the document's own order.
 */
#include "detect/detect.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

// Members are read with at(): a document that lacks one (detect never makes
// one) fails with the library's error rather than rendering a guess.
std::string text(const ordered_json& object, const char* key) { return object.at(key).get<std::string>(); }

// Writes the member's JSON text, so an integer 30 gives "30"; at() still fails on a missing
// member.
std::string number(const ordered_json& object, const char* key) { return object.at(key).dump(); }

// Example: kind "history", browser "Firefox", profile "default" and visits_read 120, matched 7
// give "- history, Firefox (default): 120 visits read, 7 to known tools". The parentheses stay,
// empty, without a profile, and an error wins over any counts.
void append_source_line(std::string& out, const ordered_json& source) {
  out += "- ";
  out += text(source, "kind");
  if (source.contains("browser")) {
    out += ", ";
    out += text(source, "browser");
    out += " (";
    if (source.contains("profile")) out += text(source, "profile");
    out += ")";
  }
  if (source.contains("error")) {
    out += ": ";
    out += text(source, "error");
  } else if (source.contains("visits_read")) {
    out += ": ";
    out += number(source, "visits_read");
    out += " visits read, ";
    out += number(source, "matched");
    out += " to known tools";
  } else if (source.contains("apps_read")) {
    out += ": ";
    out += number(source, "apps_read");
    out += " apps, ";
    out += number(source, "matched");
    out += " known tools";
  }
  out += "\n";
}

}  // namespace

std::string summary_markdown(const ordered_json& document) {
  std::string out = "# Software found on this computer\n\nAs of ";
  out += text(document, "as_of");
  out += ", the last ";
  out += number(document, "window_days");
  out += " days. Read here; nothing was sent anywhere.\n\n";
  out += "| Tool | Category | Proposed | Evidence |\n|---|---|---|---|\n";
  for (const ordered_json& entry : document.at("detected")) {
    // The cells follow the header's columns: the path goes under Proposed.
    for (const char* key : {"vendor", "category", "path", "evidence"}) {
      out += "| ";
      out += text(entry, key);
      out += " ";
    }
    out += "|\n";
  }
  out += "\nSources:\n\n";
  for (const ordered_json& source : document.at("sources")) append_source_line(out, source);
  out += "\n";
  out += number(document, "unmatched_visits");
  out += " visits to sites that aren't known tools were counted and not kept.\n";
  return out;
}

}  // namespace trelm
