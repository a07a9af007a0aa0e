// The address guard of page views: which parsed addresses a page view may show at its top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/page_view.h"

namespace {

bool allowed(const std::string& text) {
  auto parsed = url::parse(text);
  return parsed && varnelle::allow_page(*parsed);
}

// The shell's own host names are refused in every spelling that names them, and so is every
// name under them; names that only look alike are ordinary hosts.
TEST(UnitGuards, ReservedHostsAreRefusedInEverySpelling) {
  const std::vector<std::string> refused = {
      "http://ipc.localhost/",
      "http://varnelle.localhost/",
      "http://ipc.localhost./",
      "http://varnelle.localhost./",
      "http://ipc.localhost../",
      "http://ipc.localhost.../x",
      "http://ipc.localhost%2e/",
      "http://ipc.localhost%2E%2E/",
      "http://ipc%2Elocalhost/",
      "http://%69pc.localhost/",
      "http://VARNELLE.LOCALHOST./",
      "https://IpC.LocalHost.:8443/",
      "http://ipc.localhost.:80/",
      "http://sub.ipc.localhost/",
      "http://a.b.varnelle.localhost./",
      "http://ipc\xef\xbc\x8elocalhost/",           // FULLWIDTH FULL STOP
      "http://ipc\xe3\x80\x82localhost/",           // IDEOGRAPHIC FULL STOP
      "http://\xe2\x93\x98pc.localhost/",           // CIRCLED LATIN SMALL LETTER I
      "http://ipc.lo\xe2\x80\x8b" "calhost/",       // ZERO WIDTH SPACE, mapped away
      "http://user@127.0.0.1/",
      "http://:secret@127.0.0.1/",
      "ftp://127.0.0.1/",
      "about:blank",
      "data:text/html,x",
  };
  for (const std::string& text : refused) EXPECT_FALSE(allowed(text)) << text;

  const std::vector<std::string> ordinary = {
      "http://localhost/",
      "http://127.0.0.1:8080/",
      "http://ipc-localhost/",
      "http://xipc.localhost/",
      "http://ipc.localhost.example/",
      "http://varnelle.localhostx/",
      "http://localhost./",
      "https://example.com/ipc.localhost/",
  };
  for (const std::string& text : ordinary) EXPECT_TRUE(allowed(text)) << text;
}

}  // namespace
