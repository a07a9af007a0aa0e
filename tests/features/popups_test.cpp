// Pop-ups: a window a page's script opens is a tab whose page can talk to its opener and close
// itself, and every guard of the page views holds for it. Hostile pages on a loopback site,
// real clicks where the gesture matters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "real_input.h"

namespace features {
namespace {

// The opener: its button runs whatever the test put in `window.__action` and keeps the answer;
// it greets a pop-up that says hello with a ping.
std::string opener_page() {
  return testing_support::page(
      "Opener",
      "<style>html, body { margin: 0; } #open { display: block; width: 100%; height: 120px; }</style>"
      "<button id=open>open</button><a id=link target=_blank rel=noopener href='/popup?link'>link</a>"
      "<script>window.__heard = []; window.__action = () => null;"
      " addEventListener('mousemove', () => { window.__pointed = true; });"
      " addEventListener('message', (e) => { window.__heard.push(e.data);"
      "   if (e.data === 'hello') e.source.postMessage('ping', '*'); });"
      " document.getElementById('open').addEventListener('click', () => {"
      "   window.__opened = window.__action(); window.__live = !!window.__opened && !window.__opened.closed; });"
      "</script>");
}

// The pop-up: says hello to its opener, answers its ping, and closes itself when asked to.
std::string popup_page() {
  return testing_support::page(
      "Pop-up",
      "<script>const opener = window.opener; window.__hadOpener = opener !== null; window.__heard = [];"
      " if (opener) opener.postMessage('hello', '*');"
      " addEventListener('message', (e) => { window.__heard.push(e.data);"
      "   if (e.source !== opener) return;"
      "   if (e.data === 'ping') opener.postMessage('pong', '*');"
      "   if (e.data === 'close') window.close(); });</script>");
}

std::string label_of(std::uint32_t id) { return "page-" + std::to_string(id); }

class FeaturesPopups : public ::testing::Test {
 protected:
  void SetUp() override {
    h.server().route("/opener", [](auto&, auto&) { return testing_support::Response{200, "text/html", opener_page()}; });
    h.server().route("/popup", [](auto&, auto&) { return testing_support::Response{200, "text/html", popup_page()}; });
    ASSERT_TRUE(load(h, h.server().url("/opener"), "Opener - Wanderpane"));
    ASSERT_TRUE(h.wait_js("page-1", "document.readyState === 'complete'"));
    h.record_events();
  }

  // A real click on the opener's button, which runs `action` (a function's text).
  ::testing::AssertionResult open_by_click(const std::string& action) {
    click(h, "#tabs .tab:nth-child(1) .tab-select");
    if (!h.wait_until([&] { return current_page(h) == "page-1"; })) return ::testing::AssertionFailure() << "no opener tab";
    h.eval("page-1", "window.__action = " + action + "; window.__opened = undefined;");
    return click_into_page(h, "open");
  }

  // The label of the pop-up's page view that the chrome heard of last.
  std::string popup_label() {
    Json popups = h.events("browser:popup");
    return popups.empty() ? "" : label_of(popups.back()["id"].get<std::uint32_t>());
  }

  int page_views() {
    int count = 0;
    for (const auto& [label, view] : h.app().views()) count += label.starts_with("page-") ? 1 : 0;
    return count;
  }

  PrivateDisplay display;
  Harness h;
};

}  // namespace

// window.open answers a live window; the pop-up comes in front in a tab of its own, knows its
// opener, and the two exchange messages both ways; window.close() from the pop-up closes its tab.
TEST_F(FeaturesPopups, OpenerAndPopUpTalkBothWaysAndThePopUpClosesItsTab) {
  REQUIRE_XDOTOOL();
  ASSERT_TRUE(open_by_click("() => window.open('/popup')"));
  ASSERT_TRUE(h.wait_js("page-1", "window.__opened !== undefined"));
  EXPECT_EQ(h.eval("page-1", "return window.__live;"), Json(true)) << "window.open answered no window";
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  std::string popup = popup_label();
  ASSERT_FALSE(popup.empty());
  EXPECT_EQ(h.events("browser:popup").back()["opener"], Json(1));
  EXPECT_TRUE(h.wait_until([&] { return current_page(h) == popup; })) << "the pop-up is not in front";
  ASSERT_TRUE(page_placed_over_area(h, popup));
  EXPECT_TRUE(h.wait_js("document.querySelector('#address').value === " + Json(h.server().url("/popup")).dump()));
  ASSERT_TRUE(h.wait_js("page-1", "window.__heard.join() === 'hello,pong'")) << h.eval("page-1", "return window.__heard;");
  EXPECT_EQ(h.eval(popup, "return [window.__hadOpener, window.__heard];"), Json::array({true, Json::array({"ping"})}));
  EXPECT_EQ(h.events("browser:open"), Json::array()) << "the pop-up went the unrelated way";

  h.eval("page-1", "window.__opened.postMessage('close', '*');");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1 && !h.app().find(popup); }));
  EXPECT_TRUE(h.wait_until([&] { return current_page(h) == "page-1"; }));
  EXPECT_TRUE(h.wait_js("page-1", "window.__opened.closed === true"));
  // The opener itself cannot close its tab: only a window that a script opened may.
  h.eval("page-1", "window.close();");
  h.pump(300ms);
  EXPECT_EQ(tab_count(h), 1);
  EXPECT_TRUE(h.app().find("page-1"));
}

// An empty pop-up keeps its first empty document out of sight; the opener can send it to a web
// address, which then shows in its tab, but never to another scheme or a reserved host.
TEST_F(FeaturesPopups, AnEmptyPopUpGoesOnlyToTheWebAddressTheOpenerGives) {
  REQUIRE_XDOTOOL();
  ASSERT_TRUE(open_by_click("() => window.open('')"));
  ASSERT_TRUE(h.wait_js("page-1", "window.__live === true"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2 && !popup_label().empty(); }));
  std::string popup = popup_label();
  EXPECT_EQ(h.events("browser:popup").back()["url"], Json(nullptr));
  EXPECT_TRUE(h.wait_until([&] { return current_page(h) == popup; }));
  h.pump(300ms);
  EXPECT_FALSE(h.visible(popup)) << "the empty document is shown";
  int port = h.server().port();
  const std::vector<std::string> refused = {
      "data:text/html,<title>made up</title>",
      "file:///etc/passwd",
      "about:config",
      "ftp://127.0.0.1:" + std::to_string(port) + "/refused",
      "http://ipc.localhost:" + std::to_string(port) + "/refused",
      "http://user:secret@127.0.0.1:" + std::to_string(port) + "/refused",
      "varnelle://localhost/index.html",
  };
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    h.eval("page-1", "window.__opened.location = " + Json(target).dump() + ";");
    h.pump(200ms);
    WebKitWebView* view = h.native(popup);
    ASSERT_TRUE(view);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : ""), "about:blank");
    EXPECT_FALSE(h.visible(popup));
  }
  std::string late = h.server().url("/popup?late");
  h.eval("page-1", "window.__opened.location = " + Json(late).dump() + ";");
  ASSERT_TRUE(h.wait_js("page-1", "window.__heard.join() === 'hello,pong'"));
  ASSERT_TRUE(page_placed_over_area(h, popup));
  EXPECT_TRUE(h.wait_js("document.querySelector('#address').value === " + Json(late).dump()));
  EXPECT_EQ(h.server().hits("/refused"), 0);
  for (const Json& event : h.events("browser:page"))
    if (event["url"].is_string() && event["id"] != Json(1)) {
      EXPECT_EQ(event["url"], Json(late)) << event.dump();
    }
}

// What the pop-up rules refuse gets no window at all: window.open answers null, and no page view
// or tab is made. Each case but the first comes right after a press in the page.
TEST_F(FeaturesPopups, RefusedPopUpsAnswerNullAndOpenNothing) {
  int port = h.server().port();
  std::string popup = h.server().url("/popup?refused");
  struct Case {
    std::string name;
    std::string script;  // answers the list of what window.open answered, each as null or not
    bool pressed;
  };
  const std::vector<Case> cases = {
      {"without a press", "[window.open(" + Json(popup).dump() + ")]", false},
      {"javascript:", "[window.open('javascript:document.title=\"ran\"')]", true},
      {"data:", "[window.open('data:text/html,<title>made up</title>')]", true},
      {"file:", "[window.open('file:///etc/passwd')]", true},
      {"about:config", "[window.open('about:config')]", true},
      {"a reserved host", "[window.open('http://varnelle.localhost:" + std::to_string(port) + "/popup?refused')]", true},
      {"credentials", "[window.open('http://user@127.0.0.1:" + std::to_string(port) + "/popup?refused')]", true},
  };
  shell::ViewRef opener = h.app().find("page-1");
  ASSERT_TRUE(opener);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pressed) opener->input().last_gesture = shell::UserInput::Clock::now();
    EXPECT_EQ(h.eval("page-1", "return " + c.script + ".map((w) => w === null);"), Json::array({true}));
    if (!c.pressed) {
      EXPECT_TRUE(h.wait_js("document.getElementById('status').textContent === 'Wanderpane blocked 1 pop-up from 127.0.0.1.'"));
    }
  }
  // One press, one window: the second of the same press gets none.
  opener->input().last_gesture = shell::UserInput::Clock::now();
  std::string twice = h.server().url("/popup?twice");
  EXPECT_EQ(h.eval("page-1", "return [window.open(" + Json(twice).dump() + "), window.open(" + Json(twice).dump() +
                                 ")].map((w) => w === null);"),
            Json::array({false, true}));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  h.pump(300ms);
  EXPECT_EQ(tab_count(h), 2);
  EXPECT_EQ(page_views(), 2);
  EXPECT_EQ(h.server().hits("/popup"), 1);
  EXPECT_EQ(h.events("browser:open"), Json::array());
  EXPECT_EQ(h.eval("page-1", "return document.title;"), Json("Opener"));
}

// Pop-ups count among the page views: past the limit a script gets no window, and the user
// hears why.
TEST(FeaturesPopupLimit, PastThePageLimitAPopUpAnswersNull) {
  Harness h([](shell::Config& config) { config.max_child_views = 2; });
  h.server().route("/opener", [](auto&, auto&) { return testing_support::Response{200, "text/html", opener_page()}; });
  h.server().route("/popup", [](auto&, auto&) { return testing_support::Response{200, "text/html", popup_page()}; });
  ASSERT_TRUE(load(h, h.server().url("/opener"), "Opener - Wanderpane"));
  shell::ViewRef opener = h.app().find("page-1");
  ASSERT_TRUE(opener);
  auto open = [&](const std::string& path) {
    opener->input().last_gesture = shell::UserInput::Clock::now();
    return h.eval("page-1", "return window.open(" + Json(path).dump() + ") === null;");
  };
  EXPECT_EQ(open("/popup?first"), Json(false));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  click(h, "#tabs .tab:nth-child(1) .tab-select");
  EXPECT_EQ(open("/popup?second"), Json(true));
  EXPECT_TRUE(h.wait_js("document.getElementById('status').textContent === " +
                        Json("Too many pages are open. Close a tab to open another.").dump()));
  h.pump(300ms);
  EXPECT_EQ(tab_count(h), 2);
  EXPECT_EQ(h.server().hits("/popup"), 1);
}

// A window opened without an opener, by script or by a rel=noopener link, is a tab whose page
// has no way back to the page that opened it.
TEST_F(FeaturesPopups, NoopenerWindowsStayUnrelated) {
  REQUIRE_XDOTOOL();
  ASSERT_TRUE(open_by_click("() => window.open('/popup?noopener', '_blank', 'noopener')"));
  ASSERT_TRUE(h.wait_js("page-1", "window.__opened !== undefined"));
  EXPECT_EQ(h.eval("page-1", "return window.__opened;"), Json(nullptr));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(h.wait_until([&] { return current_page(h) != "page-1"; }));
  std::string first = current_page(h);
  ASSERT_TRUE(h.wait_js(first, "window.__hadOpener !== undefined"));
  EXPECT_EQ(h.eval(first, "return window.__hadOpener;"), Json(false));

  click(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(h.wait_until([&] { return current_page(h) == "page-1"; }));
  ASSERT_TRUE(click_into_page(h, "link"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 3; }));
  ASSERT_TRUE(h.wait_until([&] { return current_page(h) != "page-1" && current_page(h) != first; }));
  std::string second = current_page(h);
  ASSERT_TRUE(h.wait_js(second, "window.__hadOpener !== undefined"));
  EXPECT_EQ(h.eval(second, "return window.__hadOpener;"), Json(false));
  EXPECT_EQ(h.events("browser:open"), Json::array({h.server().url("/popup?link")}));
  EXPECT_EQ(h.eval("page-1", "return window.__heard;"), Json::array());
}

}  // namespace features
