// A hostile site in a tab: it tries to reach the bridge, to navigate anywhere a page may not
// go, to flood the chrome with windows, titles and context-menu signals. None of it may run
// a command, leave the page, confuse the chrome's tab list or crash anything.
#include <string>
#include <vector>

#include "hostile_support.h"

namespace hostile {
namespace {

// Lists every way this document could see the shell's bridge.
constexpr const char* kProbe = R"js(
  window.probe = () => {
    const found = [];
    const check = (name, test) => { try { if (test()) found.push(name); } catch (e) {} };
    check("webkit", () => typeof window.webkit !== "undefined");
    check("messageHandlers.varnelle", () => window.webkit?.messageHandlers?.varnelle);
    check("__varnelle", () => typeof window.__varnelle !== "undefined");
    check("dispatch", () => window[Symbol.for("varnelle.dispatch")] !== undefined);
    check("symbols", () => Object.getOwnPropertySymbols(window).length > 0);
    check("postMessage", () => { window.webkit.messageHandlers.varnelle.postMessage({op: "command",
      payload: JSON.stringify({command: "close_page", args: {id: 1}})}); return true; });
    return found;
  };
)js";

std::string probe_page(const std::string& title, const std::string& body = "") {
  return testing_support::page(title, std::string("<script>") + kProbe + "</script>" + body);
}

class HostileSite {
 public:
  explicit HostileSite(Harness& h) : h_(h) {
    h.server().route("/hostile/main", [](auto&, auto&) {
      return Response{200, "text/html", probe_page("Hostile", "<p>hostile</p><iframe id=frame src='/hostile/frame'></iframe>"
                                                             "<script>window.marker = 'original document';</script>")};
    });
    h.server().route("/hostile/frame", [](auto&, auto&) { return Response{200, "text/html", probe_page("Frame")}; });
    h.server().route("/hostile/child", [](auto&, auto&) { return Response{200, "text/html", probe_page("Child")}; });
    h.server().route("/hostile/forbidden", [](auto&, auto&) { return Response{200, "text/html", probe_page("Reached")}; });
  }

  std::string main_url() const { return h_.server().url("/hostile/main"); }

  // Loads the site into the first tab through the address field.
  ::testing::AssertionResult open() {
    type_address(h_, main_url());
    if (!wait_loaded(h_, 1, main_url())) return ::testing::AssertionFailure() << "the hostile page did not load";
    if (!h_.wait_js(label(1), "document.getElementById('frame').contentWindow?.probe"))
      return ::testing::AssertionFailure() << "the frame did not load";
    return ::testing::AssertionSuccess();
  }

  // The same document is still shown: nothing navigated the page view away.
  bool still_original() {
    return engine_uri(h_, label(1)) == main_url() &&
           h_.eval(label(1), "return window.marker;") == Json("original document");
  }

 private:
  Harness& h_;
};

TEST(HostilePage, BridgeIsOutOfReachFromMainFrameFramesAndOpenedWindows) {
  Harness h;
  HostileSite site(h);
  h.record_events();
  ASSERT_TRUE(site.open());

  Json seen = h.eval(label(1), R"js(
    const about = document.createElement("iframe");
    document.body.append(about);
    about.contentWindow.eval(window.probe.toString().replace(/^/, "window.probe = "));
    return {main: probe(), frame: document.getElementById("frame").contentWindow.probe(),
            blank: about.contentWindow.probe()};
  )js");
  EXPECT_EQ(seen, (Json{{"main", Json::array()}, {"frame", Json::array()}, {"blank", Json::array()}}));

  // Thirty windows in one go, right after the user's press in the page (as the view records
  // it): the page gets one, the first, which becomes a tab of its own whose page is just as
  // cut off, also when the opener reaches into it.
  constexpr int kWindows = 30;
  h.app().find(label(1))->input().last_gesture = shell::UserInput::Clock::now();
  Json opened = h.eval(label(1), "window.got = []; for (let i = 0; i < " + std::to_string(kWindows) +
                                      "; i++) got.push(window.open('/hostile/child?n=' + i));"
                                      " return got.map((w) => w === null);");
  Json expected = Json::array({false});
  for (int n = 1; n < kWindows; ++n) expected.push_back(true);
  EXPECT_EQ(opened, expected);
  ASSERT_TRUE(h.wait_until([&] { return tab_strip(h)["ids"].size() == 2; }, 20s));
  h.pump(300ms);
  EXPECT_EQ(tab_strip(h)["ids"].size(), 2u);
  EXPECT_EQ(h.events("browser:open"), Json::array());
  Json popups = h.events("browser:popup");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0]["url"], Json(h.server().url("/hostile/child?n=0")));
  std::string popup = label(popups[0]["id"].get<int>());
  ASSERT_TRUE(h.wait_js(popup, "window.probe", 20s));
  EXPECT_EQ(h.eval(popup, "return probe();"), Json::array());
  EXPECT_EQ(h.eval(label(1), "return got[0].probe();"), Json::array());
  EXPECT_EQ(h.eval(label(1), "return typeof got[0].webkit;"), Json("undefined"));
  EXPECT_TRUE(site.still_original());
  EXPECT_TRUE(consistent(h));
}

TEST(HostilePage, RefusedAddressesAreNeverReachedFromThePageItsFramesOrNewWindows) {
  PrivateDisplay display;
  Harness h;
  HostileSite site(h);
  h.record_events();
  ASSERT_TRUE(site.open());
  int port = h.server().port();
  std::string loopback = "127.0.0.1:" + std::to_string(port) + "/hostile/forbidden";
  const std::vector<std::string> refused = {
      "file:///etc/passwd",
      "data:text/html,<script>window.webkit.messageHandlers.varnelle.postMessage({})</script>",
      "javascript:void(window.webkit.messageHandlers.varnelle.postMessage({}))",
      "about:blank",
      "about:config",
      "varnelle-menu:open?<img src=x onerror=alert(1)>",
      "varnelle://localhost/index.html",
      "varnelle://localhost/assets/",
      "http://ipc.localhost:" + std::to_string(port) + "/hostile/forbidden",
      "http://ipc.localhost/",
      "http://varnelle.localhost:" + std::to_string(port) + "/hostile/forbidden",
      "http://varnelle.localhost:8080/",
      "http://user@" + loopback,
      "http://user:secret@" + loopback,
      "https://:secret@" + loopback,
      "ftp://" + loopback,
  };
  Json addresses = refused;
  // Each address is tried as the page's location, an anchor aimed at the top document and at
  // a new window, a form, the frame's top and its own location, and a script-opened window.
  // The frame itself may take a document the page made (the data: address): it is given its
  // own page back after each address.
  Json outcome = h.eval(label(1), "const addresses = " + addresses.dump() + R"js(;
    const frame = document.getElementById("frame");
    const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
    const restore = () => new Promise((resolve) => {
      frame.addEventListener("load", resolve, {once: true});
      frame.src = "/hostile/frame?restored";
    });
    const attempts = [
      (a) => { location.href = a; },
      (a) => { location.replace(a); },
      (a) => { const link = document.createElement("a"); link.href = a; link.target = "_top"; document.body.append(link); link.click(); },
      (a) => { const link = document.createElement("a"); link.href = a; link.target = "_blank"; document.body.append(link); link.click(); },
      (a) => { const form = document.createElement("form"); form.action = a; form.method = "post"; document.body.append(form); form.submit(); },
      (a) => { frame.contentWindow.eval("top.location.href = " + JSON.stringify(a)); },
      (a) => { if (window.open(a) !== null) throw "a window opened"; },
      (a) => { frame.contentWindow.location.href = a; },
    ];
    const failures = [];
    for (const address of addresses) {
      for (const attempt of attempts) {
        try { attempt(address); } catch (e) { failures.push(String(e)); }
        await settle();
      }
      await restore();
    }
    frame.src = "/hostile/frame?done";
    return failures;
  )js");
  EXPECT_EQ(outcome, Json::array());
  // The engine takes navigations in order: once the last one has arrived, all were judged.
  ASSERT_TRUE(h.wait_until([&] {
    return h.eval(label(1), "return document.getElementById('frame').contentWindow.location.href;") ==
           Json(h.server().url("/hostile/frame?done"));
  }));
  h.pump(300ms);
  close_menu(h);  // "varnelle-menu:" is the page menu's signal and may have opened it

  EXPECT_EQ(h.server().hits("/hostile/forbidden"), 0);
  EXPECT_TRUE(site.still_original());
  EXPECT_EQ(h.eval(label(1), "return document.getElementById('frame').contentWindow.location.href;"),
            Json(h.server().url("/hostile/frame?done")));
  EXPECT_EQ(h.events("browser:open"), Json::array());
  for (const Json& event : h.events("browser:page")) {
    if (event["url"].is_string()) {
      EXPECT_EQ(event["url"], Json(site.main_url())) << event.dump();
    }
  }
  EXPECT_TRUE(consistent(h));
  EXPECT_EQ(tab_strip(h)["ids"], Json::array({1}));
}

TEST(HostilePage, TitlesShowAsTextWhateverTheyHold) {
  Harness h;
  HostileSite site(h);
  ASSERT_TRUE(site.open());
  // Script expressions, so that the page can also set what C++ text cannot carry.
  const std::vector<std::string> titles = {
      Json("<img src=x onerror=\"window.__pwned = 1\">").dump(),
      Json("</span><script>window.__pwned = 2</script>").dump(),
      Json("tab\ttitle\x01\x07\x1b[31m red\r\n\u2028\u2029 end").dump(),
      Json("\u202e" "evil\u202c \xef\xbf\xbf").dump(),
      "'lone \\ud800 and \\u0000 nul'",
      "'<b>' + 'M'.repeat(1 << 20)",  // one megabyte: the engine reports a shortened title
  };
  for (const std::string& title : titles) {
    h.eval(label(1), "document.title = " + title + ";");
    // The chrome shows what the engine reports, as text: compare with the engine's own title.
    ASSERT_TRUE(h.wait_until([&] {
      const char* engine = webkit_web_view_get_title(h.native(label(1)));
      return engine && h.eval("return document.querySelector('#tabs .tab.active .tab-select span')?.textContent;") ==
                           Json(std::string(engine));
    })) << title;
  }
  h.pump(300ms);  // an injected image would have failed to load by now

  Json chrome = h.eval(R"js(
    return {pwned: window.__pwned ?? null,
            foreignImages: [...document.images].filter(i => !i.src.startsWith("data:")).length,
            scripts: document.scripts.length,
            tabMarkup: [...document.querySelectorAll("#tabs .tab-select span")].map(s => s.childElementCount),
            caption: [...document.getElementById("caption-title").children].map(c => c.tagName + c.childElementCount)};
  )js");
  EXPECT_EQ(chrome["pwned"], Json(nullptr));
  EXPECT_EQ(chrome["foreignImages"], Json(0));
  EXPECT_EQ(chrome["tabMarkup"], Json::array({0}));
  EXPECT_EQ(chrome["caption"], Json::array({"BDI0"})) << "only the title's own isolate";
  EXPECT_TRUE(consistent(h));
}

// A page that sends the page menu's signal every 100 ms, and fakes context-menu events of its
// own: without the user's right click it gets no menu; a right click gets one menu, once.
TEST(HostilePage, ContextMenuSignalsOpenTheMenuOnlyForTheUsersRightClick) {
  PrivateDisplay display;
  Harness h;
  HostileSite site(h);
  h.record_events();
  ASSERT_TRUE(site.open());
  h.eval(label(1), R"js(
    window.__signals = 0;
    for (let i = 0; i < 100; i++) {
      const target = i % 2 ? document.body : document.querySelector("p");
      target.dispatchEvent(new MouseEvent("contextmenu", {bubbles: true, cancelable: true, button: 2}));
    }
    let rounds = 0;
    const storm = setInterval(() => {
      window.__signals++;
      location.href = "varnelle-menu:open";
      if (++rounds >= 900) clearInterval(storm);
    }, 100);
  )js");
  // Navigations of one page reach the hooks in order: once a later frame load has arrived, the
  // signals sent before it were all seen.
  auto signals_seen = [&] {
    int signals = h.eval(label(1), "return window.__signals;").get<int>();
    if (!h.wait_js(label(1), "window.__signals >= " + std::to_string(signals + 5), 20s)) return false;
    int frames = h.server().hits("/hostile/frame");
    h.eval(label(1), "document.getElementById('frame').src = '/hostile/frame?' + window.__signals;");
    return h.wait_until([&] { return h.server().hits("/hostile/frame") > frames; });
  };
  ASSERT_TRUE(signals_seen());
  EXPECT_EQ(h.app().showing_menu(), nullptr);
  EXPECT_EQ(h.events("browser:context"), Json::array());

  // The user's right click: one menu, and the signals that follow bring no other.
  ASSERT_TRUE(click_page(h, label(1), "p", 3));
  ASSERT_TRUE(h.wait_until([&] { return h.app().showing_menu() != nullptr; }));
  ASSERT_TRUE(signals_seen());
  EXPECT_EQ(h.events("browser:context"), Json::array({1}));
  EXPECT_TRUE(close_menu(h));
  ASSERT_TRUE(signals_seen());
  EXPECT_EQ(h.app().showing_menu(), nullptr);
  EXPECT_EQ(h.events("browser:context"), Json::array({1}));
  EXPECT_TRUE(site.still_original());

  // The chrome's own menus and keys still work.
  h.eval("document.getElementById('travel').click();");
  EXPECT_TRUE(h.wait_until([&] { return h.app().showing_menu() != nullptr; }));
  EXPECT_TRUE(close_menu(h));
  ASSERT_TRUE(chrome_keys(h, "ctrl+t"));
  EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(consistent(h));
}

}  // namespace
}  // namespace hostile

namespace hostile {
namespace {

// Only the chrome can reach the bridge, but a slip in its script must not bring the program
// down: every message, whatever its shape, is answered or refused.
TEST(HostileBridge, MessagesOfAnyShapeAreAnsweredOrRefused) {
  Harness h;
  const std::vector<std::string> messages = {
      "'not an object'",
      "{}",
      "{op: 5, payload: 5}",
      "{op: 'command', payload: 'no json'}",
      "{op: 'command', payload: 'null'}",
      "{op: 'command', payload: '[1, 2]'}",
      "{op: 'command', payload: '5'}",
      "{op: 'command', payload: JSON.stringify({command: 5})}",
      "{op: 'command', payload: JSON.stringify({command: null, args: {}})}",
      "{op: 'command', payload: JSON.stringify({command: ['close_page']})}",
      "{op: 'command', payload: JSON.stringify({command: 'close_page', args: [1]})}",
      "{op: 'command', payload: JSON.stringify({command: 'page_state', args: {id: '1'}})}",
      "{op: 'command', payload: JSON.stringify({command: 'present_page', args: {viewport: 'big'}})}",
      "{op: 'event.listen', payload: JSON.stringify({event: 5})}",
      "{op: 'event.listen', payload: '[]'}",
      "{op: 'event.unlisten', payload: JSON.stringify({id: 'x'})}",
      "{op: 'menu.create', payload: JSON.stringify({items: 'x'})}",
      "{op: 'menu.create', payload: JSON.stringify({items: [5]})}",
      "{op: 'menu.create', payload: JSON.stringify({items: [{label: 5}]})}",
      "{op: 'menu.create', payload: JSON.stringify({items: [{label: 'a', enabled: 'yes', separator: 1}]})}",
      "{op: 'menu.create', payload: JSON.stringify({items: [{label: 'a', items: [{label: 'b', items: [{label: 'c'}]}]}]})}",
      "{op: 'menu.create', payload: JSON.stringify({items: [{label: 'a', items: 'b'}, {label: 'c', items: [7]}]})}",
      "{op: 'menu.popup', payload: JSON.stringify({id: 'x', position: 'y'})}",
      "{op: 'menu.popup', payload: JSON.stringify({id: 1.5e300, position: {x: 'a', y: null}})}",
      "{op: 'menu.popup', payload: JSON.stringify({id: 7, position: 'cursor', options: 'sideways'})}",
      "{op: 'menu.popup', payload: JSON.stringify({id: 7, options: {sideways: 1, selectFirst: [true]}})}",
      "{op: 'menu.release', payload: JSON.stringify({id: {}})}",
      "{op: 'window.isMaximized', payload: '{'}",
  };
  for (const std::string& message : messages) {
    Json settled = h.eval("try { await window.webkit.messageHandlers.varnelle.postMessage(" + message +
                          "); return 'answered'; } catch (e) { return 'refused'; }");
    EXPECT_TRUE(settled == Json("answered") || settled == Json("refused")) << message << ": " << settled.dump();
  }
  // Through the chrome's own interface as well.
  Json refusal = h.eval("try { await window.__varnelle.invoke(5, {}); return null; } catch (e) { return e; }");
  EXPECT_TRUE(refusal.is_string()) << refusal.dump();
  EXPECT_TRUE(consistent(h));
}

}  // namespace
}  // namespace hostile
