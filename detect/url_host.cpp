#include "detect/url_host.hpp"

#include <array>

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

// Where a URL's host lies, and where its authority (the part after "://"
// that the host is cut from) ends.
struct HostCut {
  bool found = false;     // an http or https URL
  std::size_t begin = 0;  // of the host, in the URL
  std::size_t size = 0;   // of the host
  std::size_t authority_end = 0;
  bool capped = false;   // the authority ran to the length limit
  bool capital = false;  // the host has capitals to lower
};

HostCut cut_host(std::string_view url) {
  HostCut cut;
  // Nearly every URL starts with the scheme in lower case.
  std::size_t authority = 0;
  if (url.starts_with("https://")) {
    authority = 8;
  } else if (url.starts_with("http://")) {
    authority = 7;
  } else {
    std::size_t separator = url.find("://");
    if (separator == std::string_view::npos) return cut;
    std::string_view scheme = url.substr(0, separator);
    if (!lowers_to(scheme, "http") && !lowers_to(scheme, "https")) return cut;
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
  cut.found = true;
  cut.begin = authority + begin;
  cut.size = (colon == std::string_view::npos ? end : colon) - begin;
  cut.authority_end = authority + end;
  cut.capped = end == kMaxAuthority;
  cut.capital = capital;
  return cut;
}

void lower_in_place(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

std::string_view url_host_view(std::string_view url, std::string& lowered) {
  const HostCut cut = cut_host(url);
  if (!cut.found) return {};
  std::string_view host = url.substr(cut.begin, cut.size);
  if (!cut.capital) return host;
  lowered.assign(host);  // reuses the caller's buffer from row to row
  lower_in_place(lowered);
  return lowered;
}

std::string_view HostCutter::host_of(std::string_view url) {
  // The same authority as the last URL's gives the same host: the URL starts
  // with the same bytes up to where that authority ended, and its own ends
  // there too.
  if (!start_.empty() && url.starts_with(start_)) {
    const std::size_t end = start_.size();
    if (capped_ || end == url.size() || kByteKinds[static_cast<unsigned char>(url[end])] == kEnd) return host_;
  }
  const HostCut cut = cut_host(url);
  if (!cut.found) return {};
  start_.assign(url.substr(0, cut.authority_end));
  capped_ = cut.capped;
  host_.assign(url.substr(cut.begin, cut.size));
  if (cut.capital) lower_in_place(host_);
  return host_;
}

std::string url_host(std::string_view url) {
  std::string lowered;
  return std::string(url_host_view(url, lowered));
}

}  // namespace trelm
