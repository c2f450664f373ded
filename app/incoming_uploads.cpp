#include "app/incoming_uploads.hpp"

#include "app/statement_name.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

namespace fs = std::filesystem;

fs::path IncomingUploads::claim(const fs::path& data_dir, const std::string& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  fs::path staged = data_dir / utf8_path(std::string(kStagedUploadPrefix) + file);
  for (int n = 2; claimed_.contains(staged); ++n) {
    staged = data_dir / utf8_path(std::string(kStagedUploadPrefix) + std::to_string(n) + "-" + file);
  }
  claimed_.insert(staged);
  return staged;
}

void IncomingUploads::release(const fs::path& staged) {
  std::lock_guard<std::mutex> lock(mutex_);
  claimed_.erase(staged);
}

bool IncomingUploads::in_use(const fs::path& staged) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_.contains(staged);
}

// The path is claimed before the file is made, so that forget, which lists
// the folder before it asks, never takes a file being received for a leftover.
IncomingUpload::IncomingUpload(IncomingUploads& uploads, const fs::path& data_dir, const std::string& file)
    : uploads_(uploads), path_(uploads.claim(data_dir, file)) {
  file_.emplace(path_);
}

IncomingUpload::~IncomingUpload() {
  file_.reset();
  if (staged_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  uploads_.release(path_);
}

void IncomingUpload::discard() {
  fs::remove(path_);
  staged_ = false;
}

void IncomingUpload::move_to(const fs::path& target) {
  fs::rename(path_, target);
  staged_ = false;
}

}  // namespace trelm
