/*
 * Creates a folder with a random unique name under the temporary folder and removes it with all
 * its content on destruction. Helpers write and read whole files and list a folder's names.
 */
#include "tests/support/temp_dir.hpp"

#include <fstream>
#include <random>
#include <stdexcept>

#include "common/file_bytes.hpp"

namespace trelm::testing {

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false when the name is already taken, so a collision tries a new
  // random name, up to 100 times before throwing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("trelm-test-" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Errors are ignored so that the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  // Any existing file is truncated, so the result holds exactly `content`.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

std::string read_file(const std::filesystem::path& path) { return read_file_bytes(path).value_or(""); }

std::set<std::string> names_in(const std::filesystem::path& folder, std::string_view prefix) {
  std::set<std::string> names;
  std::error_code error;
  // With the error_code overloads, a missing or unreadable folder gives an empty set instead of an
  // exception.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) names.insert(std::move(name));
  }
  return names;
}

std::set<std::string> entries_under(const std::filesystem::path& folder) {
  std::set<std::string> entries;
  if (!std::filesystem::exists(folder)) return entries;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder)) {
    entries.insert(entry.path().lexically_relative(folder).generic_string());
  }
  return entries;
}

}  // namespace trelm::testing
