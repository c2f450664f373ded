// GET /api/file?name=...: one file of the last audit. The name is only ever
// compared with the last report's list, and the folder comes from the stored
// report, so no request can reach any other file. A state.json edited by
// hand cannot widen that: only a stamp of the report route's form names a
// folder, and only the report route's file names are served from it. Nor
// can a link put into the data folder: the report's files are served as the
// program wrote them, regular files in real folders, never through a link.
#include <httplib.h>

#include <mutex>

#include "app/app_context.hpp"
#include "app/audit_pipeline.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/own_folder.hpp"
#include "common/file_bytes.hpp"
#include "common/json_member.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

using nlohmann::json;

std::string content_type_of(const std::string& name) {
  if (name.size() > 4 && name.ends_with(".csv")) return "text/csv; charset=utf-8";
  if (name.ends_with(".json")) return "application/json; charset=utf-8";
  return "text/markdown; charset=utf-8";
}

bool is_listed(const json& report, const std::string& name) {
  if (!report.is_object() || !is_report_file_name(name)) return false;
  const json no_files = json::array();
  for (const json& file : member_or(report, "files", no_files)) {
    if (file.value("name", std::string()) == name) return true;
  }
  return false;
}

}  // namespace

void handle_file(const App& app, const httplib::Request& request, httplib::Response& response) {
  const std::string name = request.has_param("name") ? request.get_param_value("name") : "";
  const json no_report;
  std::lock_guard<std::mutex> lock(app.mutex);
  const json& report = member_or(app.data.state, "report", no_report);
  if (!is_listed(report, name)) {
    send_json(response, {{"error", "no such file"}}, 404);
    return;
  }
  // Loading keeps no report without a stamp of the report route's form; this
  // holds whatever reached the state, so no stamp can name another folder.
  const auto stamp = report.find("stamp");
  if (stamp == report.end() || !stamp->is_string() || !is_report_stamp(stamp->get_ref<const std::string&>())) {
    send_json(response, {{"error", "no such file"}}, 404);
    return;
  }
  const std::filesystem::path folder = report_folder(app.data.data_dir, stamp->get_ref<const std::string&>());
  std::optional<std::string> bytes;
  if (is_real_folder(reports_folder(app.data.data_dir)) && is_real_folder(folder)) {
    bytes = read_file_bytes(folder / utf8_path(name), FileLink::refused);
  }
  if (!bytes) {
    send_json(response, {{"error", "the file is gone: make the audit again"}}, 404);
    return;
  }
  response.status = 200;
  response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  response.set_content(*bytes, content_type_of(name));
}

}  // namespace trelm
