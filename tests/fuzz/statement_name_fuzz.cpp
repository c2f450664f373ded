// statement_file_name on any uploaded name: either the refusal of text that
// is not UTF-8, or one plain file name of the statements folder, which it
// gives back unchanged.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/statement_name.hpp"
#include "common/names.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string safe;
  try {
    safe = trelm::statement_file_name(trelm::fuzzing::as_text(data, size));
  } catch (const std::filesystem::filesystem_error&) {
    return 0;
  }
  FUZZ_CHECK(!safe.empty() && safe.size() <= 120);
  FUZZ_CHECK(safe.front() != '.');
  FUZZ_CHECK(safe.size() >= 4 && safe.compare(safe.size() - 4, 4, ".csv") == 0);
  for (char c : safe) FUZZ_CHECK(trelm::ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_');
  FUZZ_CHECK(trelm::statement_file_name(safe) == safe);
  FUZZ_CHECK(std::filesystem::path(safe).filename().string() == safe);
  return 0;
}
