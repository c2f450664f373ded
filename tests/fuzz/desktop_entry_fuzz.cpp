// desktop_entry_names on a folder of entry files with any content: the bytes
// are cut at each NUL into up to four files. At most one name comes from each
// file, and a name is one line.
#include <cstdint>
#include <string>
#include <vector>

#include "detect/installed_programs.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = trelm::fuzzing::scratch_folder() / "applications";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);

  const std::string_view input = trelm::fuzzing::as_text(data, size);
  // The name in a file that is not an entry; the fuzzer may of course write it into an entry too.
  constexpr std::string_view kOtherName = "Not an entry";
  const bool input_has_other_name = input.find(kOtherName) != std::string_view::npos;
  std::string_view rest = input;
  std::size_t files = 0;
  while (files < 4) {
    std::size_t cut = files == 3 ? std::string_view::npos : rest.find('\0');
    trelm::fuzzing::write_bytes(folder / ("entry" + std::to_string(files) + ".desktop"), rest.substr(0, cut));
    ++files;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  trelm::fuzzing::write_bytes(folder / "notes.txt", "[Desktop Entry]\nName=" + std::string(kOtherName) + "\n");

  const std::vector<std::string> names = trelm::desktop_entry_names({folder, folder / "missing"});
  FUZZ_CHECK(names.size() <= files);
  for (const std::string& name : names) {
    FUZZ_CHECK(name.find('\n') == std::string::npos);
    FUZZ_CHECK(input_has_other_name || name != kOtherName);
  }
  return 0;
}
