// Links under the user's hand, with real pointer input on a display of the test's own: a
// middle click or Ctrl+click opens a link in a tab of its own, a middle click on a tab closes
// it, and the link under the pointer is named in the status bar.
#include "real_input.h"

using namespace features;

namespace {

// Boxes one under another, each a link (or plain text), big enough to be hit by the pointer.
// The page notes which box the pointer last moved over.
std::string links_page(const std::string& long_path) {
  std::string rtl = "http://\u05E9\u05DC\u05D5\u05DD.example/\u05D0\u05D1\u05D2/\u202Ex?q=\u0645\u0631\u062D\u0628\u0627#end";
  return testing_support::page(
      "links",
      "<style>body { margin: 0; font: 16px sans-serif; } .box { display: block; height: 36px; margin: 0 0 4px; }"
      "</style>"
      "<script>window.__over = null; addEventListener('mousemove', (e) => {"
      " window.__over = e.target.closest('[id]')?.id ?? null; }, true);</script>"
      "<a class=box id=one href='/one'>one</a>"
      "<a class=box id=two href='/two'>two</a>"
      "<a class=box id=three href='/three'>three</a>"
      "<a class=box id=swap href='/before'>swapped on hover</a>"
      "<a class=box id=later href='/first'>swapped a moment after</a>"
      "<a class=box id=rtl href='" + rtl + "'>right to left</a>"
      "<a class=box id=long href='" + long_path + "'>long</a>"
      "<a class=box id=mail href='mailto:someone@example.com'>mail</a>"
      "<div class=box id=plain>plain text</div>"
      "<script>"
      "document.getElementById('swap').addEventListener('mouseover', (e) => { e.currentTarget.href = '/after'; });"
      "document.getElementById('later').addEventListener('mouseover', (e) => {"
      " const link = e.currentTarget; setTimeout(() => { link.href = '/second'; }, 300); });"
      "</script>");
}

// A page that makes up the clicks that would open tabs, on the user's own press of the
// primary button.
std::string faking_page() {
  return testing_support::page(
      "fakes",
      "<style>body { margin: 0; } .box { display: block; height: 36px; }</style>"
      "<script>window.__over = null; addEventListener('mousemove', (e) => {"
      " window.__over = e.target.closest('[id]')?.id ?? null; }, true);</script>"
      "<a class=box id=one href='/one'>one</a><a class=box id=two href='/two'>two</a>"
      "<div class=box id=fake>fakes clicks</div>"
      "<script>document.getElementById('fake').addEventListener('mousedown', () => {"
      " const made = (id, init) => document.getElementById(id).dispatchEvent("
      "   new MouseEvent(init.type ?? 'click', {bubbles: true, cancelable: true, ...init}));"
      " made('one', {button: 1}); made('one', {type: 'auxclick', button: 1});"
      " made('two', {ctrlKey: true}); made('two', {ctrlKey: true, shiftKey: true});"
      "});</script>");
}

class FeaturesLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    long_path = "/start-of-path/" + std::string(3000, 'a') + "/end-of-address";
    serve_pages(h);
    h.server().route("/fakes", [](const std::string&, const std::string&) {
      return testing_support::Response{200, "text/html", faking_page()};
    });
    h.server().route("/links", [this](const std::string&, const std::string&) {
      return testing_support::Response{200, "text/html", links_page(long_path)};
    });
    ASSERT_TRUE(load(h, h.server().url("/links"), "links - Wanderpane"));
    ASSERT_TRUE(h.wait_js("page-1", "document.readyState === 'complete'"));
  }

  // Moves the pointer over the middle of an element of the current tab's page, until the page
  // sees it there.
  ::testing::AssertionResult point_at(const std::string& id) {
    std::string label = current_page(h);
    if (!h.wait_until([&] { return h.visible(label) && gtk_widget_get_mapped(GTK_WIDGET(h.native(label))); }))
      return ::testing::AssertionFailure() << label << " is not shown";
    auto point = screen_point_of(h, label, id);
    if (!point) return ::testing::AssertionFailure() << "no #" << id << " in " << label;
    auto [x, y] = *point;
    gdk_display_sync(gdk_display_get_default());
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (!xdotool("mousemove " + std::to_string(x + attempt % 2) + " " + std::to_string(y)))
        return ::testing::AssertionFailure() << "xdotool failed";
      if (h.wait_js(label, "window.__over === " + Json(id).dump(), 500ms)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the pointer never reached #" << id;
  }

  // Moves the pointer onto the chrome's toolbar, off every page.
  bool point_at_chrome() {
    auto [x, y] = screen_centre(h, "#caption-title");
    return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  }

  bool wait_status(const std::string& text) {
    return h.wait_js("document.querySelector('#status').textContent === " + Json(text).dump(), 5s);
  }

  std::string status() { return text_of(h, "#status"); }

  bool wait_tabs(std::size_t count) {
    return h.wait_until([&] { return tab_count(h) == static_cast<int>(count); });
  }

  PrivateDisplay display;
  Harness h;
  std::string long_path;
};

}  // namespace

// Middle click and Ctrl+click open the link in a new tab behind the current one, to its right
// after the tabs it opened so; Shift+Ctrl+click opens it in front. The page itself stays.
TEST_F(FeaturesLinks, LinksOpenInTabsToTheRight) {
  REQUIRE_XDOTOOL();
  // A tab of its own at the end, which every opened tab goes before.
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/last"), "last - Wanderpane"));
  click(h, "#tabs .tab[data-id='1'] .tab-select");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'links - Wanderpane'"));

  struct Row {
    const char* link;
    const char* clicks;
    Json labels;  // the strip afterwards
    const char* current;
  };
  const std::vector<Row> rows = {
      {"one", "click 2", {"links", "one", "last"}, "links"},
      {"two", "keydown ctrl click 1 keyup ctrl", {"links", "one", "two", "last"}, "links"},
      {"three", "keydown ctrl keydown shift click 1 keyup shift keyup ctrl", {"links", "one", "two", "three", "last"},
       "three"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link);
    ASSERT_TRUE(point_at(row.link));
    std::size_t before = static_cast<std::size_t>(tab_count(h));
    ASSERT_TRUE(xdotool(row.clicks));
    ASSERT_TRUE(wait_tabs(before + 1));
    EXPECT_TRUE(h.wait_until([&] { return tab_labels(h) == row.labels; })) << tab_labels(h);
    EXPECT_TRUE(h.wait_until([&] { return current_tab_label(h) == Json(row.current); })) << current_tab_label(h);
    EXPECT_EQ(h.server().hits(std::string("/") + row.link), 1);
  }
  // The page with the links was never replaced.
  EXPECT_EQ(h.eval("page-1", "return location.pathname;"), "/links");
  EXPECT_EQ(h.server().hits("/links"), 1);
  // The tab in front is shown over the page area, and the ones behind are not.
  EXPECT_TRUE(page_placed_over_area(h, current_page(h)));
  EXPECT_FALSE(h.visible("page-1"));
}

// Clicks that a page makes up, even on the user's own press, open no tab: only the view's
// own presses do; they are left to the view like any script's click. A middle click on what
// no click would load (mail) opens nothing anywhere.
TEST_F(FeaturesLinks, MadeUpClicksAndOtherSchemesOpenNoTab) {
  REQUIRE_XDOTOOL();
  ASSERT_TRUE(point_at("mail"));
  ASSERT_TRUE(xdotool("click 2"));
  // A real middle click afterwards shows that the one before has been dealt with.
  ASSERT_TRUE(point_at("three"));
  ASSERT_TRUE(xdotool("click 2"));
  ASSERT_TRUE(wait_tabs(2));
  EXPECT_TRUE(h.wait_until([&] { return tab_labels(h) == Json({"links", "three"}); })) << tab_labels(h);
  EXPECT_EQ(h.eval("page-1", "return location.pathname;"), "/links");

  ASSERT_TRUE(load(h, h.server().url("/fakes"), "fakes - Wanderpane"));
  ASSERT_TRUE(point_at("fake"));
  ASSERT_TRUE(xdotool("click 1"));
  // Bounded: what a made-up click would start has been asked of the view by then.
  h.pump(1500ms);
  EXPECT_EQ(tab_labels(h).size(), 2u) << tab_labels(h);
}

// A middle click on a tab closes it, the current one or another.
TEST_F(FeaturesLinks, MiddleClickOnATabClosesIt) {
  REQUIRE_XDOTOOL();
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(new_tab(h));
    ASSERT_TRUE(load(h, h.server().url(std::string("/") + name), std::string(name) + " - Wanderpane"));
  }
  ASSERT_EQ(tab_labels(h), Json({"links", "a", "b", "c"}));
  // One that is not current: the current tab stays.
  ASSERT_TRUE(real_click(h, "#tabs .tab[data-id='2'] .tab-select span", 2));
  ASSERT_TRUE(wait_tabs(3));
  EXPECT_EQ(tab_labels(h), Json({"links", "b", "c"}));
  EXPECT_EQ(current_tab_label(h), "c");
  // The current one, by its close button too: the tab to its left is selected as it is rightmost.
  ASSERT_TRUE(real_click(h, "#tabs .tab[data-id='4'] .tab-close", 2));
  ASSERT_TRUE(wait_tabs(2));
  EXPECT_EQ(tab_labels(h), Json({"links", "b"}));
  EXPECT_TRUE(h.wait_until([&] { return current_tab_label(h) == Json("b"); }));
  // A primary click still only selects.
  ASSERT_TRUE(real_click(h, "#tabs .tab[data-id='1'] .tab-select span", 1));
  EXPECT_TRUE(h.wait_until([&] { return current_tab_label(h) == Json("links"); }));
  EXPECT_EQ(tab_count(h), 2);
}

// The status bar names the link under the pointer as the address bar would write it, and
// goes back once the pointer leaves it.
TEST_F(FeaturesLinks, HoverShowsTheLinksAddress) {
  REQUIRE_XDOTOOL();
  const std::string base = h.server().url("");
  struct Row {
    const char* id;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"one", h.server().url("/one")},
      // The page changes the address as the pointer arrives: the new one is what a click loads.
      {"swap", h.server().url("/after")},
      // Host names as the address bar shows them; the rest percent-encoded, nothing reordered.
      {"rtl", "http://xn--9dbne9b.example/%D7%90%D7%91%D7%92/%E2%80%AEx?q=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7#end"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    ASSERT_TRUE(point_at(row.id));
    EXPECT_TRUE(wait_status(row.shown)) << status();
    ASSERT_TRUE(point_at("plain"));
    EXPECT_TRUE(wait_status("Done")) << status();
  }
  // A link no click would load names nothing.
  ASSERT_TRUE(point_at("mail"));
  h.pump(300ms);
  EXPECT_EQ(status(), "Done");
  // Off the page altogether.
  ASSERT_TRUE(point_at("two"));
  EXPECT_TRUE(wait_status(h.server().url("/two"))) << status();
  ASSERT_TRUE(point_at_chrome());
  EXPECT_TRUE(wait_status("Done")) << status();
}

// A page that changes the link's address while the pointer rests on it: the status bar follows,
// so it never names another address than a click would load.
TEST_F(FeaturesLinks, HoverFollowsALaterChangeOfTheLink) {
  REQUIRE_XDOTOOL();
  ASSERT_TRUE(point_at("later"));
  EXPECT_TRUE(wait_status(h.server().url("/second"))) << status();
  // Off and on again, the changed address is the one named.
  ASSERT_TRUE(point_at("plain"));
  EXPECT_TRUE(wait_status("Done")) << status();
  ASSERT_TRUE(point_at("later"));
  EXPECT_TRUE(wait_status(h.server().url("/second"))) << status();
  // And it is where a click goes.
  ASSERT_TRUE(xdotool("click 1"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'second - Wanderpane'"));
  EXPECT_EQ(h.server().hits("/first"), 0);
}

// A long address is cut in the middle to the status bar's width: its host and its end show.
TEST_F(FeaturesLinks, LongAddressIsShortenedInTheMiddle) {
  REQUIRE_XDOTOOL();
  std::string full = h.server().url(long_path);
  ASSERT_TRUE(point_at("long"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent.includes('…')", 5s)) << status();
  std::string shown = status();
  std::size_t cut = shown.find("…");
  ASSERT_NE(cut, std::string::npos);
  std::string head = shown.substr(0, cut), tail = shown.substr(cut + std::string("…").size());
  EXPECT_TRUE(full.starts_with(head)) << shown;
  EXPECT_TRUE(full.ends_with(tail)) << shown;
  EXPECT_TRUE(head.starts_with(h.server().url("/start-of-path"))) << shown;
  EXPECT_TRUE(tail.ends_with("/end-of-address")) << shown;
  // It fills the bar's width without running past it.
  EXPECT_EQ(h.eval("const s = document.querySelector('#status'); return s.scrollWidth <= s.clientWidth;"), true);
  EXPECT_GT(shown.size(), 40u);
}

// A message that comes while the pointer rests on a link (what the user just did) shows over
// the link's address and stays when the pointer leaves; the next link is named over it again.
TEST_F(FeaturesLinks, MessagesAfterTheHoverShowOverIt) {
  REQUIRE_XDOTOOL();
  ASSERT_TRUE(point_at("plain"));
  ASSERT_TRUE(xdotool("click 1"));
  ASSERT_TRUE(h.wait_until([&] { return has_focus(h, "page-1"); }, 5s));
  ASSERT_TRUE(point_at("one"));
  ASSERT_TRUE(wait_status(h.server().url("/one"))) << status();
  ASSERT_TRUE(press(h, "ctrl+d"));
  EXPECT_TRUE(wait_status("Added to Favorites")) << status();
  ASSERT_TRUE(point_at("plain"));
  h.pump(200ms);
  EXPECT_EQ(status(), "Added to Favorites");
  ASSERT_TRUE(point_at("two"));
  EXPECT_TRUE(wait_status(h.server().url("/two"))) << status();
  ASSERT_TRUE(point_at("plain"));
  EXPECT_TRUE(wait_status("Added to Favorites")) << status();
}
