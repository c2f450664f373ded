/*
 * Runs one scan: builds the vendor entries from the catalog, fixes the as-of time, then fills one
 * Usage from the browser histories and from installed program names, each only when the inputs ask
 * for it, and hands that usage with a list of source records to detection_document. History files
 * are read one at a time, each through its own VisitRelay into a single VisitMatcher that matches
 * rows as they arrive. Every history file read adds one source record. A stop during the reads
 * throws instead of returning a partial document.
 */
#include "detect/detect.hpp"

#include <chrono>

#include "common/ir_error.hpp"
#include "common/stop_cleanup.hpp"
#include "common/utf8_path.hpp"
#include "detect/detection_parts.hpp"
#include "detect/history.hpp"
#include "detect/history_files.hpp"
#include "detect/installed_programs.hpp"
#include "detect/visit_relay.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

double clock_seconds() {
  using namespace std::chrono;
  // Whole seconds since 1970 UTC; duration_cast drops the fraction.
  return static_cast<double>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

void read_browser_history(const DetectInputs& inputs, const std::vector<VendorEntry>& entries, double as_of,
                          Usage& usage, ordered_json& sources) {
  const HostIndex index(entries);
  // With window_days 30 the window starts 2,592,000 seconds before as_of.
  const double window_start = as_of - static_cast<double>(inputs.window_days) * 86400;
  // Files given in the inputs replace the search for them.
  const PathList files = inputs.history_files.empty() ? find_history_files() : inputs.history_files;
  if (files.empty()) {
    ordered_json source;
    source["kind"] = "browser history";
    source["error"] = "no browser history found in the usual places";
    sources.push_back(std::move(source));
    return;
  }
  // Each file's visits are matched as its rows are read (a heavy profile
  // alone holds a million), on the relay's thread while SQLite steps on.
  VisitMatcher matcher(entries, index, as_of, usage);
  for (const std::filesystem::path& file : files) {
    const std::string browser = browser_name(file);
    matcher.start_file(browser);
    HistoryPass read;
    {
      VisitRelay relay(matcher);
      read = read_history(file, window_start, relay);
      relay.finish();
    }
    // Reads that a stop cut short say nothing of the history: a scan that
    // ends with them must not stand in for the last one.
    if (stop_has_begun()) throw IrError("the scan was stopped: Trelm is stopping");
    std::int64_t matched = matcher.end_file(read.table_order);
    ordered_json source;
    source["kind"] = "browser history";
    source["browser"] = browser;
    source["profile"] = path_utf8(file.parent_path().filename());
    // A failed or cut-short file still gets its record, and the visits it delivered before failing
    // stay in the table, though no counts are reported for it.
    if (!read.error.empty()) {
      source["error"] = read.error;
      source["reason"] = read.reason;
    } else {
      source["visits_read"] = matcher.visits_read();
      source["matched"] = matched;
    }
    sources.push_back(std::move(source));
  }
}

void read_installed_names(const DetectInputs& inputs, const std::vector<VendorEntry>& entries, Usage& usage,
                          ordered_json& sources) {
  // Given folders replace the system's list of programs.
  const std::vector<std::string> names =
      inputs.apps_dirs.empty() ? installed_programs() : desktop_entry_names(inputs.apps_dirs);
  std::int64_t matched = match_names(entries, names, usage.table);
  ordered_json source;
  source["kind"] = "installed apps";
  source["apps_read"] = static_cast<std::int64_t>(names.size());
  source["matched"] = matched;
  sources.push_back(std::move(source));
}

}  // namespace

ordered_json detect(const DetectInputs& inputs) {
  const std::vector<VendorEntry> entries = vendor_entries(inputs.catalog);
  const double as_of = as_of_time(inputs.as_of, clock_seconds());
  Usage usage;
  ordered_json sources = ordered_json::array();
  // Histories are read before program names, which fixes the order of the sources list.
  if (inputs.browsers) read_browser_history(inputs, entries, as_of, usage, sources);
  if (inputs.apps) read_installed_names(inputs, entries, usage, sources);
  return detection_document(inputs.catalog, entries, usage, std::move(sources), as_of, inputs.window_days);
}

}  // namespace trelm
