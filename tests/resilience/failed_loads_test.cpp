// Every failed main-frame load ends on the chrome's error page with a sentence that names the
// host and the cause, and never reaches the history; stopped or replaced loads and failed
// frames are no failures.
#include "resilience_support.h"

using namespace resilience;

namespace {

struct FailingCase {
  std::string name;
  std::string address;  // what the user types
  std::string failed;   // the address that failed (a redirect's target), shown in the field
  std::string detail;
  bool commits = false;  // the page itself began to show before the load failed
};

// Fails the test unless the current tab (id) shows the error page for `c` with its page view hidden.
void expect_error_page(Harness& h, int id, const FailingCase& c) {
  ASSERT_TRUE(wait_error_page(h, id)) << "status: " << status(h) << ", detail: " << text_of(h, "#error-detail");
  EXPECT_EQ(text_of(h, "#error h1"), "Wanderpane cannot display the webpage");
  EXPECT_EQ(text_of(h, "#error-detail"), c.detail);
  EXPECT_EQ(h.eval("return document.getElementById('address').value;"), c.failed);
  EXPECT_EQ(text_of(h, "#retry"), "Try again");
  if (!c.commits) {
    EXPECT_NE(engine_uri(h, id), c.failed) << "the engine committed a document under the failing address";
  }
}

}  // namespace

// A table of failures, each met on a tab's first load and on a later load from a shown page.
TEST(FailedLoads, EveryFailureEndsOnTheErrorPageAndNeverInTheHistory) {
  Harness h;
  RefusingPort refusing;
  SelfSignedServer tls(h.data_dir());
  testing_support::BreakingServer breaking(broken_off_page());
  serve(h, "/ok", "Fine");
  std::string target = refusing.url("/there");
  h.server().route("/away", [target](auto&, auto&) {
    Response moved{302, "text/html", ""};
    moved.headers = {{"Location", target}};
    return moved;
  });
  std::string refused = "The connection to 127.0.0.1:" + std::to_string(refusing.port()) + " was refused.";
  const std::vector<FailingCase> cases = {
      {"name lookup", "http://no-such-host.invalid/", "http://no-such-host.invalid/",
       "Wanderpane could not find the server no-such-host.invalid."},
      {"refused connection", refusing.url("/"), refusing.url("/"), refused},
      {"port the engine keeps closed", "http://127.0.0.1:1/", "http://127.0.0.1:1/",
       "The connection to 127.0.0.1:1 was refused."},
      {"self-signed certificate", tls.url("/"), tls.url("/"),
       "The certificate of self-signed.localhost could not be verified, so the connection is not private."},
      {"redirect into a refused port", h.server().url("/away"), target, refused},
      {"page broken off after it began", breaking.url("/long"), breaking.url("/long"),
       "The connection to 127.0.0.1 was closed before the page arrived.", true},
  };

  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (id > 1) {
      ASSERT_TRUE(new_tab(h));
    }
    id = current_tab(h);
    type_address(h, c.address);
    expect_error_page(h, id, c);

    // A later load, from a page that did load, fails the same way and leaves that page be.
    type_address(h, h.server().url("/ok"));
    ASSERT_TRUE(wait_page_shown(h, id, "Fine"));
    type_address(h, c.address);
    expect_error_page(h, id, c);
    ++id;
  }

  Json history = stored_history(h);
  EXPECT_EQ(history, Json::array({h.server().url("/ok")})) << history.dump();
}

// "Try again", Reload and F5 on the error page load the address again; once the server
// answers, the page shows and enters the history.
TEST(FailedLoads, TryAgainReloadAndF5LoadTheAddressAgain) {
  Harness h;
  const std::vector<std::pair<std::string, std::string>> ways = {
      {"Try again", "document.getElementById('retry').click();"},
      {"Reload", "document.getElementById('reload').click();"},
      {"F5", "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'F5', bubbles: true, cancelable: true}));"},
  };
  for (const auto& [name, press] : ways) {
    SCOPED_TRACE(name);
    RefusingPort refusing;
    if (name != ways.front().first) {
      ASSERT_TRUE(new_tab(h));
    }
    int id = current_tab(h);
    type_address(h, refusing.url("/later"));
    ASSERT_TRUE(wait_error_page(h, id));
    refusing.serve("Up again " + name);
    h.eval(press);
    EXPECT_TRUE(wait_page_shown(h, id, "Up again " + name));
    EXPECT_EQ(stored_history(h)[0], refusing.url("/later"));
  }
}

// A failed load makes no history entry of its own: Back on its error page returns to the page
// shown before, also when that was the tab's first page.
TEST(FailedLoads, BackOnTheErrorPageReturnsToThePageShownBefore) {
  Harness h;
  RefusingPort refusing;
  serve(h, "/first", "First");
  type_address(h, h.server().url("/first"));
  ASSERT_TRUE(wait_page_shown(h, 1, "First"));
  type_address(h, refusing.url("/"));
  ASSERT_TRUE(wait_error_page(h, 1));
  ASSERT_TRUE(h.wait_js("!document.getElementById('back').disabled"));
  h.eval("document.getElementById('back').click();");
  EXPECT_TRUE(wait_page_shown(h, 1, "First"));
  EXPECT_EQ(h.eval("return document.getElementById('address').value;"), h.server().url("/first"));
}

// Back onto an address whose server now breaks off every connection ends on the error page.
TEST(FailedLoads, BackOntoAnAddressThatNowFails) {
  Harness h;
  bool broken = false;
  h.server().route("/was", [&broken](auto&, auto&) {
    Response answer{200, "text/html", testing_support::page("Was here")};
    answer.headers = {{"Cache-Control", "no-store"}};
    answer.drop = broken;
    return answer;
  });
  serve(h, "/next", "Next");
  type_address(h, h.server().url("/was"));
  ASSERT_TRUE(wait_page_shown(h, 1, "Was here"));
  // Otherwise the engine brings the page back from its memory without asking the server.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(h.native(label(1))), FALSE);
  type_address(h, h.server().url("/next"));
  ASSERT_TRUE(wait_page_shown(h, 1, "Next"));
  ASSERT_TRUE(h.wait_js("!document.getElementById('back').disabled"));

  broken = true;
  h.eval("document.getElementById('back').click();");
  ASSERT_TRUE(wait_error_page(h, 1));
  EXPECT_EQ(text_of(h, "#error-detail"), "The connection to 127.0.0.1 was closed before the page arrived.");
  EXPECT_EQ(h.eval("return document.getElementById('address').value;"), h.server().url("/was"));
}

// A load the user stopped or replaced is no failure, nor is a frame or an image that fails.
TEST(FailedLoads, StoppedOrReplacedLoadsAndFailedFramesAreNoFailures) {
  Harness h;
  RefusingPort refusing;
  h.server().route("/never", [](auto&, auto&) {
    Response never;
    never.never = true;
    return never;
  });
  serve(h, "/ok", "Fine");
  h.server().route("/framed", [&](auto&, auto&) {
    return Response{200, "text/html",
                    testing_support::page("Framed", "<iframe src='" + refusing.url("/frame") + "'></iframe><img src='" +
                                                        refusing.url("/image.png") + "'>")};
  });

  type_address(h, h.server().url("/framed"));
  EXPECT_TRUE(wait_page_shown(h, 1, "Framed"));
  EXPECT_EQ(stored_history(h)[0], h.server().url("/framed"));

  // Replaced: another address typed while the first still loads.
  type_address(h, h.server().url("/never"));
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/never") == 1; }));
  type_address(h, h.server().url("/ok"));
  EXPECT_TRUE(wait_page_shown(h, 1, "Fine"));

  // Stopped: the tab keeps what it showed, and no error page follows on the next polls.
  type_address(h, h.server().url("/never"));
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/never") == 2; }));
  ASSERT_TRUE(h.wait_js("!document.getElementById('stop').disabled"));
  h.eval("document.getElementById('stop').click();");
  ASSERT_TRUE(h.wait_until([&] { return !webkit_web_view_is_loading(h.native(label(1))); }));
  h.pump(1500ms);
  EXPECT_TRUE(h.eval("return document.getElementById('error').hidden;").get<bool>()) << text_of(h, "#error-detail");
  EXPECT_NE(status(h), "Page unavailable");
  EXPECT_EQ(stored_history(h), Json::array({h.server().url("/ok"), h.server().url("/framed")}));
}
