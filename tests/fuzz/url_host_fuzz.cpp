// url_host on any text: the host it gives is lower case, at most 300 bytes,
// free of the bytes that end or split an authority, and only ever comes from
// an http or https URL.
#include <cstdint>
#include <string>

#include "common/names.hpp"
#include "detect/url_host.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url = trelm::fuzzing::as_text(data, size);
  const std::string host = trelm::url_host(url);
  FUZZ_CHECK(host.size() <= 300);
  FUZZ_CHECK(host.find_first_of("/?#@:") == std::string::npos);
  for (char c : host) FUZZ_CHECK(c < 'A' || c > 'Z');
  if (!host.empty()) {
    const std::string scheme = trelm::ascii_lowered(url.substr(0, url.find("://")));
    FUZZ_CHECK(scheme == "http" || scheme == "https");
  }
  FUZZ_CHECK(trelm::url_host("https://" + host) == host);
  return 0;
}
