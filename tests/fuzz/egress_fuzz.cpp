// egress_hosts on any file content: a JSON document is walked, anything else
// is read a host per line; either way every host is a non-empty text, and a
// host read from a line has no line break and no trailing blank.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "discover/egress.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content = trelm::fuzzing::as_text(data, size);
  const std::filesystem::path file = trelm::fuzzing::scratch_folder() / "egress.log";
  trelm::fuzzing::write_bytes(file, content);
  const std::vector<std::string> hosts = trelm::egress_hosts(file);
  const bool is_document = nlohmann::json::accept(content);
  for (const std::string& host : hosts) {
    FUZZ_CHECK(!host.empty());
    if (is_document) {
      FUZZ_CHECK(host.find('.') != std::string::npos);
    } else {
      FUZZ_CHECK(host.find('\n') == std::string::npos);
      const char last = host.back();
      FUZZ_CHECK(last != ' ' && last != '\t' && last != '\r');
    }
  }
  return 0;
}
