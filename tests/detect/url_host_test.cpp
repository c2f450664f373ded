#include "detect/url_host.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trelm {
namespace {

TEST(UrlHost, KeepsOnlyTheLowerCaseHostOfHttpUrls) {
  struct Case {
    std::string url;
    std::string host;
  };
  const std::string a300(300, 'a');
  const Case cases[] = {
      {"HTTPS://user:secret@App.Example.COM:8443/path/x?q=1#top", "app.example.com"},
      {"http://example.com", "example.com"},
      {"HtTp://Example.com?x=1", "example.com"},
      {"https://example.com#frag", "example.com"},
      {"https://a@b@Last.example/", "last.example"},
      {"https://host.example/@elsewhere.example", "host.example"},
      {"https://host.example?next=a@b.example", "host.example"},
      {"https://\xC3\x89"
       "COLE.fr/",
       "\xC3\x89"
       "cole.fr"},
      {"ftp://files.example.com/", ""},
      {"chrome://settings/", ""},
      {"about:blank", ""},
      {"example.com/no-scheme", ""},
      {" https://leading-space.example/", ""},
      {"https://", ""},
      {"https://:8443/", ""},
      {"https://user@/", ""},
      {"https://" + a300 + "bbb", a300},
      {"https://" + a300 + "@after.example", a300},
      {"https://" + a300.substr(2) + ":8443", a300.substr(2)},
      {"https://" + a300.substr(1) + "/", a300.substr(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_host(c.url), c.host) << c.url;
    std::string lowered;
    EXPECT_EQ(url_host_view(c.url, lowered), c.host) << c.url;
  }
}

TEST(HostCutter, GivesEachUrlsOwnHostWhateverCameBefore) {
  // In this order: each URL against the one before it, where the same start
  // may or may not mean the same authority.
  struct Case {
    std::string url;
    std::string host;
  };
  const std::string a300(300, 'a');
  const Case cases[] = {
      {"https://App.Example.com/one", "app.example.com"},
      {"https://App.Example.com/two?x=1", "app.example.com"},
      {"https://App.Example.com", "app.example.com"},
      {"https://App.Example.com#top", "app.example.com"},
      {"https://App.Example.com.evil.example/", "app.example.com.evil.example"},
      {"https://App.Example.com:8443/", "app.example.com"},
      {"https://App.Example.com@other.example/", "other.example"},
      {"ftp://App.Example.com/", ""},
      {"https://App.Example.com/after-ftp", "app.example.com"},
      {"https:///no-host", ""},
      {"https:///no-host/again", ""},
      {"https://x.example/", "x.example"},
      {"http://x.example/", "x.example"},
      {"HTTP://x.example/", "x.example"},
      {"HTTP://x.example?q", "x.example"},
      {"https://" + a300 + "bbb", a300},
      {"https://" + a300 + "ccc/", a300},
      {"https://" + a300.substr(1) + "/", a300.substr(1)},
      {"https://" + a300.substr(1) + "b/", a300.substr(1) + "b"},
      {"https://" + a300.substr(1), a300.substr(1)},
      {"https://user@Mail.example/", "mail.example"},
      {"https://user@Mail.example.org/", "mail.example.org"},
  };
  HostCutter cutter;
  for (const Case& c : cases) EXPECT_EQ(cutter.host_of(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace trelm
