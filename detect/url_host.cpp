#include "common/names.hpp"
#include "detect/history.hpp"

namespace trelm {
namespace {

// Longer host texts are cut here, so one absurd URL cannot make a huge key.
constexpr std::size_t kMaxAuthority = 300;

}  // namespace

std::string url_host(std::string_view url) {
  std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return {};
  std::string scheme = ascii_lowered(url.substr(0, separator));
  if (scheme != "http" && scheme != "https") return {};

  std::string_view host = url.substr(separator + 3, kMaxAuthority);
  host = host.substr(0, host.find_first_of("/?#"));
  std::size_t at = host.rfind('@');
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  host = host.substr(0, host.find(':'));
  return ascii_lowered(host);
}

}  // namespace trelm
