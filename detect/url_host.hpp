// The host of a visited URL, as the history reader keeps it. Pure functions
// on bytes; a HostCutter belongs to one reader at a time.
#pragma once

#include <string>
#include <string_view>

namespace trelm {

// The lower-case host of an http or https URL, or "".
std::string url_host(std::string_view url);

// The same host as url_host, without a copy when the URL writes it in lower
// case already: a view into `url`, or into `lowered` when it had to be
// lower-cased.
std::string_view url_host_view(std::string_view url, std::string& lowered);

// The hosts of a run of URLs, the same as url_host gives: most rows of a
// history repeat the host of the row before, and a URL that starts with the
// last one's authority is not cut again. One per reader.
class HostCutter {
 public:
  // Valid until the next call.
  std::string_view host_of(std::string_view url);

 private:
  std::string start_;    // the last URL with a host, up to where its authority ended
  bool capped_ = false;  // that authority ran to the length limit
  std::string host_;     // its host
};

}  // namespace trelm
