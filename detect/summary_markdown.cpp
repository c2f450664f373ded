#include "detect/detect.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

// Members are read with at(): a document that lacks one (detect never makes
// one) fails with the library's error rather than rendering a guess.
std::string text(const ordered_json& object, const char* key) { return object.at(key).get<std::string>(); }

std::string number(const ordered_json& object, const char* key) { return object.at(key).dump(); }

std::string source_line(const ordered_json& source) {
  std::string line = "- " + text(source, "kind");
  if (source.contains("browser")) {
    line += ", " + text(source, "browser") + " (";
    if (source.contains("profile")) line += text(source, "profile");
    line += ")";
  }
  if (source.contains("error")) {
    line += ": " + text(source, "error");
  } else if (source.contains("visits_read")) {
    line += ": " + number(source, "visits_read") + " visits read, " + number(source, "matched") + " to known tools";
  } else if (source.contains("apps_read")) {
    line += ": " + number(source, "apps_read") + " apps, " + number(source, "matched") + " known tools";
  }
  return line + "\n";
}

}  // namespace

std::string summary_markdown(const ordered_json& document) {
  std::string out = "# Software found on this computer\n\nAs of " + text(document, "as_of") + ", the last " +
                    number(document, "window_days") + " days. Read here; nothing was sent anywhere.\n\n";
  out += "| Tool | Category | Proposed | Evidence |\n|---|---|---|---|\n";
  for (const ordered_json& entry : document.at("detected")) {
    out += "| " + text(entry, "vendor") + " | " + text(entry, "category") + " | " + text(entry, "path") + " | " +
           text(entry, "evidence") + " |\n";
  }
  out += "\nSources:\n\n";
  for (const ordered_json& source : document.at("sources")) out += source_line(source);
  out += "\n" + number(document, "unmatched_visits") + " visits to sites that aren't known tools were counted and not kept.\n";
  return out;
}

}  // namespace trelm
