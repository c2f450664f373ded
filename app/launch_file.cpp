#include "app/launch_file.hpp"

#include <system_error>

#include "app/data_folder.hpp"
#include "common/file_owner.hpp"
#include "common/stop_cleanup.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

// URL characters that mean nothing to HTML but "&", to a script string or to
// a refresh's content; everything else is percent-encoded.
bool plain_url_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (char allowed : std::string_view("-._~:/?#[]@!$&()*+=%")) {
    if (c == static_cast<unsigned char>(allowed)) return true;
  }
  return false;
}

std::string plain_url(const std::string& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (unsigned char c : address) {
    if (plain_url_character(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

// A plain URL's one character that HTML gives a meaning.
std::string html_escaped(const std::string& url) {
  std::string text;
  for (char c : url) {
    if (c == '&') {
      text += "&amp;";
    } else {
      text += c;
    }
  }
  return text;
}

// A launch folder that is a link names a folder elsewhere, and one of
// another account is that account's: the files of these names there are not
// ours, and nothing is removed from it.
void remove_page(const fs::path& folder, const fs::path& file) {
  if (!is_folder_of_this_user(folder)) return;
  std::error_code ignored;
  fs::remove(file, ignored);
  fs::remove(temporary_of(file), ignored);
  // Only when empty: nothing else of the person's goes.
  fs::remove(folder, ignored);
}

}  // namespace

std::string launch_page(const std::string& address) {
  const std::string url = plain_url(address);
  const std::string in_html = html_escaped(url);
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         in_html +
         "\">\n"
         "<title>Trelm Audit</title>\n"
         "</head>\n"
         "<body>\n"
         "<p><a href=\"" +
         in_html +
         "\">Open Trelm Audit</a></p>\n"
         // A plain URL holds no quote, backslash or "<": it is a script string as it is.
         "<script>location.replace(\"" +
         url +
         "\");</script>\n"
         "</body>\n"
         "</html>\n";
}

std::optional<std::string> launch_page_address(std::string_view page) {
  static constexpr std::string_view kBefore = "<script>location.replace(\"";
  static constexpr std::string_view kAfter = "\");</script>";
  const std::size_t start = page.find(kBefore);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + kBefore.size();
  const std::size_t end = page.find(kAfter, from);
  if (end == std::string_view::npos) return std::nullopt;
  std::string address(page.substr(from, end - from));
  // A plain URL is its own plain form, so the page of what was found is the
  // page itself, byte for byte, when nothing else was put in or taken out.
  if (launch_page(address) != page) return std::nullopt;
  return address;
}

LaunchFile::LaunchFile(const fs::path& data_dir, const std::string& address) {
  std::error_code error;
  folder_ = fs::absolute(launch_folder(data_dir), error);
  if (error) return;
  fs::create_directory(folder_, error);
  if (error) return;
  // Never written or removed through a link, nor in another account's
  // folder: the page would land where the link points or where that account
  // reads it, and a stop would take files of that name there.
  if (!is_folder_of_this_user(folder_)) return;
  file_ = folder_ / launch_file(data_dir).filename();
  // Registered before the page is written, so a stop in between still takes it.
  const std::string page_name = file_.filename().string();
  const std::string temporary_name = temporary_of(file_).filename().string();
  removed_on_stop_ = std::make_unique<InUseFolder>(
      folder_, std::initializer_list<const char*>{page_name.c_str(), temporary_name.c_str()});
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, error);
  try {
    write_file_atomic(file_, launch_page(address));
    written_ = file_;
  } catch (const std::exception&) {
    // Opening the browser is a convenience; the banner shows the address.
  }
}

LaunchFile::~LaunchFile() {
  if (!file_.empty()) remove_page(folder_, file_);
}

void remove_launch_leftovers(const fs::path& data_dir) { remove_page(launch_folder(data_dir), launch_file(data_dir)); }

}  // namespace trelm
