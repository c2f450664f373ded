// The way the page's address, token and all, reaches the browser: the
// opener is given the path of a small page that only this account can read
// and that forwards the browser to the address, since a command line is open
// to every account on the computer (/proc/<pid>/cmdline). The page lives in
// the data folder's launch folder for as long as its LaunchFile does (the
// whole run: a second start on the folder sends the browser back to it), and a
// stop (Ctrl+C, closing the console) takes it away too; what a kill leaves,
// the next start's sweep removes. Made once, on the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trelm {

class InUseFolder;

class LaunchFile {
 public:
  // Writes the page for `address` (owner-only). Never throws: a page that
  // cannot be written leaves path() empty, and the banner is the way in.
  LaunchFile(const std::filesystem::path& data_dir, const std::string& address);
  ~LaunchFile();
  LaunchFile(const LaunchFile&) = delete;
  LaunchFile& operator=(const LaunchFile&) = delete;

  // The page's absolute path; empty when it was not written.
  const std::filesystem::path& path() const { return written_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path written_;
  std::unique_ptr<InUseFolder> removed_on_stop_;
};

// The page's text: an HTML document that sends the browser on to `address`
// at once, without a history entry, with a link for a browser that does
// neither. The address is percent-encoded where it holds anything but plain
// URL characters, and escaped for HTML, so it cannot end the markup.
std::string launch_page(const std::string& address);

// The address a page forwards to, as launch_page wrote it into the page (a
// plain URL); nothing when `page` is not exactly a page that launch_page
// writes, so a page changed by anyone else is never taken at its word.
std::optional<std::string> launch_page_address(std::string_view page);

// Removes a page (and its folder) that a run ended by a kill left behind.
void remove_launch_leftovers(const std::filesystem::path& data_dir);

}  // namespace trelm
