#include "app/statement_name.hpp"

#include <filesystem>
#include <system_error>

#include "common/names.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

constexpr std::size_t kNameLimit = 120;
constexpr std::string_view kExtension = ".csv";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where the part after a Windows root name begins: after "X:" (a drive), or
// after "\\server" (a network share); 0 when there is no root name.
std::size_t after_root_name(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return 2;
  }
  if (name.size() >= 3 && is_separator(name[0]) && is_separator(name[1]) && !is_separator(name[2])) {
    std::size_t end = 2;
    while (end < name.size() && !is_separator(name[end])) ++end;
    return end;
  }
  return 0;
}

std::string_view last_component(std::string_view name) {
  name.remove_prefix(after_root_name(name));
  std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

bool ends_with_extension(const std::string& text) {
  return text.size() >= kExtension.size() &&
         text.compare(text.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// Whether the part before the first "." names a device on Windows, which
// opens the device instead of a file whatever the extension.
bool is_device_name(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string statement_file_name(std::string_view name) {
  if (!is_utf8(name)) {
    throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                            std::make_error_code(std::errc::illegal_byte_sequence));
  }
  std::string safe;
  for (char c : last_component(name)) {
    safe += ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
  }
  if (safe.empty() || safe.front() == '.') safe.insert(0, "statement");
  if (!ends_with_extension(safe)) safe += kExtension;
  // On every platform, so that a name stored anywhere is one that passes through unchanged.
  if (is_device_name(safe)) safe.insert(0, "_");
  if (safe.size() > kNameLimit) {
    safe.resize(kNameLimit - kExtension.size());
    safe += kExtension;
  }
  return safe;
}

bool is_staged_upload(const std::filesystem::path& file_name) {
  const std::optional<std::string> name = found_name_utf8(file_name);
  return name && name->starts_with(kStagedUploadPrefix);
}

}  // namespace trelm
