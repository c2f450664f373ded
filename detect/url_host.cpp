#include <array>

#include "detect/history.hpp"

namespace trelm {
namespace {

// Longer host texts are cut here, so one absurd URL cannot make a huge key.
constexpr std::size_t kMaxAuthority = 300;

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

// What a byte of the authority means to the host's cut: most bytes nothing,
// so the loop below takes one branch for them.
enum : unsigned char { kPlain, kEnd, kAt, kColon, kCapital };

constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  kinds['/'] = kinds['?'] = kinds['#'] = kEnd;
  kinds['@'] = kAt;
  kinds[':'] = kColon;
  for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<std::size_t>(c)] = kCapital;
  return kinds;
}();

}  // namespace

std::string_view url_host_view(std::string_view url, std::string& lowered) {
  // Nearly every URL starts with the scheme in lower case.
  std::size_t authority = 0;
  if (url.starts_with("https://")) {
    authority = 8;
  } else if (url.starts_with("http://")) {
    authority = 7;
  } else {
    std::size_t separator = url.find("://");
    if (separator == std::string_view::npos) return {};
    std::string_view scheme = url.substr(0, separator);
    if (!lowers_to(scheme, "http") && !lowers_to(scheme, "https")) return {};
    authority = separator + 3;
  }

  // One pass to the end of the authority (the first "/", "?" or "#"): the
  // host follows the last "@" and ends at the first ":" after it.
  std::string_view text = url.substr(authority, kMaxAuthority);
  std::size_t begin = 0;
  std::size_t colon = std::string_view::npos;
  bool capital = false;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    const unsigned char kind = kByteKinds[static_cast<unsigned char>(text[end])];
    if (kind == kPlain) continue;
    if (kind == kEnd) break;
    if (kind == kAt) {
      begin = end + 1;
      colon = std::string_view::npos;
      capital = false;
    } else if (colon == std::string_view::npos) {
      if (kind == kColon) colon = end;
      capital = capital || kind == kCapital;
    }
  }
  std::string_view host = text.substr(begin, (colon == std::string_view::npos ? end : colon) - begin);
  if (!capital) return host;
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
