#include "detect/history.hpp"

namespace trelm {
namespace {

// Longer host texts are cut here, so one absurd URL cannot make a huge key.
constexpr std::size_t kMaxAuthority = 300;

bool has_capital(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

// True when `text` lower-cased is `lower`.
bool lowers_to(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view url_host_view(std::string_view url, std::string& lowered) {
  std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return {};
  std::string_view scheme = url.substr(0, separator);
  if (!lowers_to(scheme, "http") && !lowers_to(scheme, "https")) return {};

  // One pass to the end of the authority (the first "/", "?" or "#"),
  // noting the last "@" on the way; then the port goes.
  std::string_view host = url.substr(separator + 3, kMaxAuthority);
  std::size_t end = 0;
  std::size_t at = std::string_view::npos;
  for (; end < host.size(); ++end) {
    const char c = host[end];
    if (c == '/' || c == '?' || c == '#') break;
    if (c == '@') at = end;
  }
  host = host.substr(0, end);
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  host = host.substr(0, host.find(':'));
  if (!has_capital(host)) return host;
  lowered.assign(host);  // reuses the caller's buffer from row to row
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string url_host(std::string_view url) {
  std::string lowered;
  return std::string(url_host_view(url, lowered));
}

}  // namespace trelm
