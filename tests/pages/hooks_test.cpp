// The page views' hooks and the events they send to the chrome.
#include "pages_support.h"

using namespace pages_testing;

namespace {

const Json kOk = {{"ok", nullptr}};

// Counts the program's ordinary windows. GTK's list also holds pop-up windows such as menus and
// tooltips, which the type test leaves out. Only the list is freed, as the windows in it belong to
// GTK.
int toplevel_count() {
  GList* windows = gtk_window_list_toplevels();
  int count = 0;
  for (GList* it = windows; it; it = it->next)
    if (gtk_window_get_window_type(GTK_WINDOW(it->data)) == GTK_WINDOW_TOPLEVEL) ++count;
  g_list_free(windows);
  return count;
}


// Load reports only: a title may still arrive from the first load.
Json load_events(Harness& h, int id) {
  // A load report has a null title and a title report has a string, so the null is what tells the
  // two apart. The tests that expect an empty array start recording after the page has loaded, so
  // the page's first load is not in it.
  Json loads = Json::array();
  for (const auto& event : page_events(h, id))
    if (event["title"].is_null()) loads.push_back(event);
  return loads;
}

}  // namespace

// A page asks for the chrome's menu by navigating to a special scheme. Each such navigation must
// turn into one event and go no further, so the document, its address and its script state all
// stay as they were.
TEST(PagesHooks, MenuSignalLeavesThePageAndAsksTheChrome) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  h.record_events();
  h.eval(label(100), "window.__marker = 'kept';");
  // What counts is the scheme alone: the rest may be any word or a host and path, and capitals
  // make no difference, as schemes are case-insensitive.
  const std::vector<std::string> signals = {"varnelle-menu:open", "varnelle-menu:anything", "VARNELLE-MENU:x",
                                            "varnelle-menu://host/path"};
  shell::ViewRef view = h.app().find(label(100));
  ASSERT_TRUE(view);
  for (size_t n = 0; n < signals.size(); ++n) {
    SCOPED_TRACE(signals[n]);
    // The signal counts only after a right press in the view, as the view records it.
    view->input().last_secondary_press = shell::UserInput::Clock::now();
    h.eval(label(100), "location.href = " + Json(signals[n]).dump() + ";");
    // Each signal is waited for before the next is sent, so that a later location change cannot
    // replace one still pending. After the third signal (n = 2) exactly three events must be
    // there; a signal reported twice would go past the count.
    ASSERT_TRUE(h.wait_until([&] { return h.events("browser:context").size() == n + 1; }));
  }
  Json sent = h.events("browser:context");
  // The payload is the bare id. The type is tested as well as the value because Json compares
  // 100.0 equal to 100.
  for (const auto& id : sent) EXPECT_TRUE(id.is_number_integer() && id == 100) << id.dump();
  // The checks below expect that nothing happened, so a stray load first gets some time to show
  // itself.
  h.pump(200ms);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/one"));
  EXPECT_EQ(h.eval(label(100), "return window.__marker;"), "kept");
  EXPECT_EQ(load_events(h, 100), Json::array()) << "no load was reported";
}

TEST(PagesHooks, RefusedLinksDoNothing) {
  Harness h;
  serve(h, "/target", "Target");
  int port = h.server().port();
  // Apart from the ftp scheme, the user name, the password and the bridge's host name, the links
  // lead to the test server's real port and path. A link let through by mistake could therefore
  // show up as a hit on /target.
  std::string links = "<a id=ftp href='ftp://127.0.0.1:" + std::to_string(port) + "/target'>ftp</a>" +
                      "<a id=user href='http://user@127.0.0.1:" + std::to_string(port) + "/target'>user</a>" +
                      "<a id=secret href='http://user:pw@127.0.0.1:" + std::to_string(port) + "/target'>pw</a>" +
                      "<a id=bridge href='http://ipc.localhost:" + std::to_string(port) + "/target'>bridge</a>";
  serve(h, "/links", "Links", links);
  ASSERT_TRUE(open_loaded(h, 100, "/links"));
  h.record_events();
  h.eval(label(100), "window.__marker = 'kept';");
  PolicyWatch watch(h.native(label(100)));
  for (std::string id : {"ftp", "user", "secret", "bridge"}) {
    SCOPED_TRACE(id);
    // The count is taken before the click, so each link waits for its own decision. Without that
    // wait, a click that never reached the hook would look just like a refused one.
    size_t before = watch.uris.size();
    h.eval(label(100), "document.getElementById('" + id + "').click();");
    ASSERT_TRUE(h.wait_until([&] { return watch.uris.size() > before; })) << "the hook was asked";
  }
  h.pump(300ms);
  // Three signs of a refusal: the server was not asked, the address is unchanged, and the marker
  // shows that the document was not replaced.
  EXPECT_EQ(h.server().hits("/target"), 0);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/links"));
  EXPECT_EQ(h.eval(label(100), "return window.__marker;"), "kept");
  EXPECT_EQ(load_events(h, 100), Json::array());
}

// A link with target=_blank becomes an open event that carries only the address, while a script's
// window.open becomes a pop-up event for a tab that exists already. Refused requests send neither.
TEST(PagesHooks, NewWindowRequestsBecomeOpenAndPopupEvents) {
  Harness h;
  serve(h, "/new", "New");
  // Both addresses lead to the same page; the query tells in the events which request each came
  // from.
  std::string allowed = h.server().url("/new?from=link");
  std::string scripted = h.server().url("/new?from=script");
  std::string body = "<a id=ftp target=_blank href='ftp://127.0.0.1/new'>ftp</a>"
                     "<a id=web target=_blank href='" + allowed + "'>web</a>"
                     "<a id=user target=_blank href='" + h.server().url("/new").replace(0, 7, "http://u@") + "'>user</a>";
  serve(h, "/opener", "Opener", body);
  ASSERT_TRUE(open_loaded(h, 100, "/opener"));
  h.record_events();
  int windows = toplevel_count();
  // A page gets a new window only right after the user's press or key in its view, as the view
  // records it; each request here comes with one.
  shell::ViewRef view = h.app().find(label(100));
  ASSERT_TRUE(view);
  // Clicks made by script are not real input, so the time of the last gesture is set by hand.
  auto user_acts = [&] { view->input().last_gesture = shell::UserInput::Clock::now(); };
  // Refused requests come first: the allowed one after them proves they were handled.
  user_acts();
  h.eval(label(100), "document.getElementById('ftp').click(); document.getElementById('user').click();");
  h.eval(label(100), "window.__opened = [window.open('ftp://127.0.0.1/new')];");
  // This link still relies on the one gesture set above, so the three refused requests before it
  // must not have used it up.
  h.eval(label(100), "document.getElementById('web').click();");
  ASSERT_TRUE(h.wait_until([&] { return h.events("browser:open").size() == 1; }));
  // A script's window is a pop-up's tab that the page host has made already; the press counts
  // for one window only.
  user_acts();
  // Arguments are evaluated from left to right: the first window.open uses the new gesture and
  // gets a window, the second finds it spent and gets null.
  h.eval(label(100), "window.__opened.push(window.open(" + Json(scripted).dump() + "), window.open('about:blank'));");
  ASSERT_TRUE(h.wait_until([&] { return h.events("browser:popup").size() == 1; }));
  h.pump(200ms);
  EXPECT_EQ(h.events("browser:open"), Json::array({allowed}));
  Json popups = h.events("browser:popup");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0]["opener"], Json(100));
  EXPECT_EQ(popups[0]["url"], Json(scripted));
  // The event names a tab whose view can be found by its id at once, without the chrome having
  // opened it.
  EXPECT_TRUE(h.app().find(label(popups[0]["id"].get<int>())));
  // In order: the ftp window was refused (null), the scripted one was made, and about:blank had no
  // gesture left (null).
  EXPECT_EQ(h.eval(label(100), "return window.__opened.map(w => w === null);"), Json::array({true, false, true}))
      << "only the script's allowed window is one";
  // The pop-up lives in the existing window: no new top-level window appeared, and the opener
  // stayed on its own page.
  EXPECT_EQ(toplevel_count(), windows);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/opener"));
}

TEST(PagesHooks, LoadAndTitleEvents) {
  Harness h;
  serve(h, "/one", "One");
  // Recording starts before the page is opened, as the start of the first load is part of what is
  // checked.
  h.record_events();
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  std::string url = h.server().url("/one");
  // The events are turned into text inside the chrome and compared as text, so the order of the
  // members counts as well as their values.
  auto loads = [&] {
    return h.eval("return JSON.stringify(window.__events.filter(e => e.name === 'browser:page' && e.payload.id === 100"
                  " && e.payload.title === null).map(e => e.payload));");
  };
  ASSERT_TRUE(h.wait_until([&] { return loads().get<std::string>().find("\"loading\":false") != std::string::npos; }));
  // The chrome opened the page: the user's own load.
  EXPECT_EQ(loads(), "[{\"id\":100,\"url\":\"" + url + "\",\"title\":null,\"loading\":true,\"user\":true},"
                     "{\"id\":100,\"url\":\"" + url + "\",\"title\":null,\"loading\":false,\"user\":true}]");

  auto titles = [&] {
    return h.eval("return JSON.stringify(window.__events.filter(e => e.name === 'browser:page' && e.payload.id === 100"
                  " && e.payload.title !== null).map(e => e.payload));");
  };
  ASSERT_TRUE(h.wait_until([&] { return titles().get<std::string>().find("One") != std::string::npos; }));
  h.eval(label(100), "document.title = 'Changed';");
  ASSERT_TRUE(h.wait_until([&] { return titles().get<std::string>().find("Changed") != std::string::npos; }));
  // An emptied title must arrive as "", not as null, since null would make the event a load
  // report.
  h.eval(label(100), "document.title = '';");
  Json last;
  ASSERT_TRUE(h.wait_until([&] {
    Json all = Json::parse(titles().get<std::string>());
    // Only the newest title event is looked at, so the wait ends once the empty title is the last
    // one reported.
    last = all.empty() ? Json() : all.back();
    return last.value("title", "-") == "";
  }));
  EXPECT_EQ(titles().get<std::string>().substr(0, 1), "[");
  std::string text = titles();
  // A title report leaves the address and the loading state null. The closing brace is part of the
  // text searched for, so it also shows that no "user" member follows, unlike in a load report.
  EXPECT_NE(text.find(R"({"id":100,"url":null,"title":"Changed","loading":null})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"id":100,"url":null,"title":"","loading":null})"), std::string::npos) << text;
}

