#include "discover/egress.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_bytes.hpp"
#include "common/ir_error.hpp"
#include "common/line_reader.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

using nlohmann::json;

bool is_host_key(const std::string& key) { return key == "host" || key == "server_name" || key == "name"; }

// Walks with its own stack, depth-first in document order, so that a deeply
// nested file cannot exhaust the call stack.
void collect_hosts(const json& document, std::vector<std::string>& hosts) {
  std::vector<const json*> pending{&document};
  std::vector<const json*> children;
  while (!pending.empty()) {
    const json& value = *pending.back();
    pending.pop_back();
    if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.find('.') != std::string::npos) hosts.push_back(text);
      continue;
    }
    children.clear();
    if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (is_host_key(it.key()) || it->is_object() || it->is_array()) children.push_back(&*it);
      }
    } else if (value.is_array()) {
      for (const json& element : value) children.push_back(&element);
    }
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void line_hosts(std::string_view content, std::vector<std::string>& hosts) {
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    if (is_blank_line(line)) continue;
    line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
    hosts.emplace_back(line);
  }
}

}  // namespace

std::vector<std::string> egress_hosts(const std::filesystem::path& path) {
  // A folder counts as unreadable: the person named a file, so say it cannot
  // be opened rather than find no hosts.
  const std::optional<std::string> bytes = read_file_bytes(path);
  if (!bytes) throw IrError(path_utf8(path) + ": cannot open");
  const std::string& content = *bytes;
  std::vector<std::string> hosts;
  const json document = json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    line_hosts(content, hosts);
  } else {
    collect_hosts(document, hosts);
  }
  return hosts;
}

}  // namespace trelm
