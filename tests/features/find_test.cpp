// The find bar under real keys and clicks: opening it, searching as the user types, stepping
// through the matches both ways with wrapping, closing it, and where it is not available.
#include "features_support.h"
#include "window_manager.h"

using namespace features;
using testing_support::WindowManager;

namespace {

// "alpha" in three cases; the third far down, so that reaching it scrolls the page.
const char* kFindPage =
    "<style>body{margin:0;font:18px sans-serif} p{margin:0 0 12px 8px}</style>"
    "<p id=a>Alpha one</p><p id=b>two alpha two</p><p id=c style='margin-top:2500px'>three ALPHA</p>"
    "<p id=d>the end</p>";

void serve_find_page(Harness& h) {
  serve_pages(h);
  h.server().route("/find", [](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Find", kFindPage)};
  });
}

std::string count(Harness& h) { return text_of(h, "#find-count"); }

bool count_is(Harness& h, const std::string& text) {
  return h.wait_js("document.querySelector('#find-count').textContent === " + Json(text).dump(), 5s);
}

bool bar_shown(Harness& h) { return h.eval("return !document.querySelector('#find-bar').hidden;") == true; }

// The paragraph holding the page's selection: where the engine put the current match.
std::string selected(Harness& h) {
  Json id = h.eval("page-1", "const s = getSelection(); return s.rangeCount ? s.anchorNode.parentElement.id : '';");
  return id.is_string() ? id.get<std::string>() : "";
}

// Whether the page view lies exactly over the page area.
bool page_follows_area(Harness& h) {
  return h.wait_until([&] {
    Json r = viewport_rect(h);
    GtkAllocation a = h.allocation("page-1");
    return h.visible("page-1") && r == Json({a.x, a.y, a.width, a.height});
  }, 5s);
}

// A page loaded in the first tab, the window active, the keyboard in the chrome.
void start(Harness& h) {
  serve_find_page(h);
  ASSERT_TRUE(load(h, h.server().url("/find"), "Find - Wanderpane"));
  ASSERT_TRUE(window_active(h));
  ASSERT_TRUE(page_follows_area(h));
}

// Ctrl+F, then the bar shown with the keyboard in its field, and the page view moved to make
// room for it (until then the view still lies over the bar's buttons).
bool open_by_keys(Harness& h) {
  return press_keys("ctrl+f") &&
         h.wait_js("!document.querySelector('#find-bar').hidden && "
                   "document.activeElement === document.querySelector('#find-text')") &&
         page_follows_area(h);
}

bool type(Harness& h, const std::string& text) {
  bool typed = xdotool("type --delay 40 " + text);
  h.pump(50ms);
  return typed;
}

}  // namespace

TEST(FeaturesFind, TypeStepWrapAndClose) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  start(h);
  Json before = viewport_rect(h);
  ASSERT_TRUE(open_by_keys(h));
  // The page area gives the bar its room, and the page view follows.
  Json shrunk = viewport_rect(h);
  EXPECT_EQ(shrunk[0], before[0]);
  EXPECT_GT(shrunk[1].get<int>(), before[1].get<int>());
  EXPECT_EQ(shrunk[1].get<int>() + shrunk[3].get<int>(), before[1].get<int>() + before[3].get<int>());
  EXPECT_TRUE(page_follows_area(h));
  EXPECT_EQ(h.eval("const f = document.querySelector('#find-text');"
                   "return [f.getAttribute('aria-label'), document.querySelector('#find-count').getAttribute('aria-live')];"),
            Json({"Find on this page", "polite"}));
  EXPECT_EQ(count(h), "");

  ASSERT_TRUE(type(h, "alpha"));
  ASSERT_TRUE(count_is(h, "1 of 3")) << count(h);
  EXPECT_EQ(selected(h), "a");
  struct Step {
    std::string keys;  // or a button of the bar, as "#find-next"
    std::string count;
    std::string paragraph;
  };
  const std::vector<Step> steps = {
      {"Return", "2 of 3", "b"},       {"Return", "3 of 3", "c"},       {"Return", "1 of 3", "a"},
      {"shift+Return", "3 of 3", "c"}, {"shift+Return", "2 of 3", "b"}, {"F3", "3 of 3", "c"},
      {"F3", "1 of 3", "a"},           {"shift+F3", "3 of 3", "c"},     {"#find-next", "1 of 3", "a"},
      {"#find-previous", "3 of 3", "c"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys + " to " + step.count);
    if (step.keys.starts_with("#")) ASSERT_TRUE(real_click(h, step.keys));
    else ASSERT_TRUE(press_keys(step.keys));
    ASSERT_TRUE(count_is(h, step.count)) << count(h);
    EXPECT_EQ(selected(h), step.paragraph);
    // The current match is scrolled into view: the far one needs the page scrolled down.
    bool far = step.paragraph == "c";
    EXPECT_TRUE(h.wait_js("page-1", far ? "scrollY > 1500" : "scrollY < 500", 5s)) << h.eval("page-1", "return scrollY;");
  }
  // The buttons leave the keyboard in the field.
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "find-text");

  ASSERT_TRUE(type(h, "x"));
  EXPECT_TRUE(count_is(h, "No matches")) << count(h);
  ASSERT_TRUE(press_keys("BackSpace"));
  EXPECT_TRUE(count_is(h, "1 of 3")) << count(h);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(press_keys("BackSpace"));
  EXPECT_TRUE(count_is(h, "")) << count(h);

  // Escape closes the bar: the page area and the page view are as before.
  ASSERT_TRUE(type(h, "two"));
  ASSERT_TRUE(count_is(h, "1 of 2")) << count(h);
  ASSERT_TRUE(press_keys("Escape"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#find-bar').hidden"));
  EXPECT_EQ(count(h), "");
  EXPECT_TRUE(h.wait_until([&] { return viewport_rect(h) == before; }, 5s));
  EXPECT_TRUE(page_follows_area(h));

  // Opened again, the bar keeps its text and searches it anew; its close button closes it.
  ASSERT_TRUE(open_by_keys(h));
  EXPECT_EQ(h.eval("return document.querySelector('#find-text').value;"), "two");
  EXPECT_TRUE(count_is(h, "1 of 2")) << count(h);
  ASSERT_TRUE(real_click(h, "#find-close"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#find-bar').hidden"))
      << h.eval("return document.activeElement.id;");
  EXPECT_TRUE(h.wait_until([&] { return viewport_rect(h) == before; }, 5s));
}

// The bar belongs to a tab showing a page: another tab closes it, and where there is no page
// (start page, error page, Quick Tabs) neither Ctrl+F nor the menu opens it.
TEST(FeaturesFind, OnlyForATabShowingAPage) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  start(h);
  ASSERT_TRUE(open_by_keys(h));
  ASSERT_TRUE(type(h, "alpha"));
  ASSERT_TRUE(count_is(h, "1 of 3"));

  ASSERT_TRUE(press_keys("ctrl+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(h.wait_js("document.querySelector('#find-bar').hidden"));
  auto find_item_enabled = [&] { return menu_item(h, ".menu-bar [data-menu=edit]", "Find on this page…").enabled; };
  auto ctrl_f_does_nothing = [&](const std::string& where) {
    SCOPED_TRACE(where);
    h.eval("document.activeElement.blur();");
    ASSERT_TRUE(press_keys("ctrl+f"));
    h.pump(300ms);
    EXPECT_FALSE(bar_shown(h));
    EXPECT_FALSE(find_item_enabled());
  };
  ctrl_f_does_nothing("start page");
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = 'http://127.0.0.1:1/';"
         "document.querySelector('#address-form').requestSubmit();");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#error').hidden"));
  ctrl_f_does_nothing("error page");
  click(h, "#quick-tabs");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#overview').hidden"));
  ctrl_f_does_nothing("Quick Tabs");
  click(h, "#quick-tabs");
  ASSERT_TRUE(h.wait_js("document.querySelector('#overview').hidden"));

  // Back on the page's tab the menu item opens the bar.
  ASSERT_TRUE(press_keys("ctrl+1"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Find - Wanderpane'"));
  EXPECT_TRUE(find_item_enabled());
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=edit]", "Find on this page…"));
  EXPECT_TRUE(h.wait_js("!document.querySelector('#find-bar').hidden && "
                        "document.activeElement === document.querySelector('#find-text')"));
  EXPECT_TRUE(count_is(h, "1 of 3")) << count(h);
}

// A click in the page moves the selection the engine steps on from: the count starts over from
// the top rather than go on counting from a place the page no longer has.
TEST(FeaturesFind, AClickInThePageStartsTheCountOver) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  start(h);
  ASSERT_TRUE(open_by_keys(h));
  ASSERT_TRUE(type(h, "alpha"));
  ASSERT_TRUE(count_is(h, "1 of 3"));
  ASSERT_TRUE(press_keys("Return"));
  ASSERT_TRUE(count_is(h, "2 of 3"));
  ASSERT_TRUE(real_click_in_page(h, "page-1", "#a"));
  ASSERT_TRUE(h.wait_js("page-1", "getSelection().isCollapsed", 5s));
  ASSERT_TRUE(real_click(h, "#find-next"));
  EXPECT_TRUE(count_is(h, "1 of 3")) << count(h);
  EXPECT_EQ(selected(h), "a");
}

// Ctrl+F, F3 and Shift+F3 while the page has the keyboard: the bar opens with the keyboard in
// its field, and the steps go on from the current match.
TEST(FeaturesFind, KeysFromAPage) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  start(h);
  ASSERT_TRUE(real_click_in_page(h, "page-1", "#b"));
  ASSERT_TRUE(h.wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(h.native("page-1"))); }, 5s));
  ASSERT_TRUE(open_by_keys(h));
  ASSERT_TRUE(type(h, "alpha"));
  // The keys are sent; under load the last of them can still be on its way to the field.
  EXPECT_TRUE(h.wait_js("document.querySelector('#find-text').value === 'alpha'"))
      << h.eval("return document.querySelector('#find-text').value;");
  ASSERT_TRUE(count_is(h, "1 of 3")) << count(h);
  // The keyboard back in the page, as a Tab into it would give it.
  auto page_keyboard = [&] {
    gtk_widget_grab_focus(GTK_WIDGET(h.native("page-1")));
    return h.wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(h.native("page-1"))); }, 5s);
  };
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"F3", "2 of 3"}, {"F3", "3 of 3"}, {"shift+F3", "2 of 3"}, {"shift+F3", "1 of 3"}, {"shift+F3", "3 of 3"}};
  for (const auto& [keys, expected] : steps) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(page_keyboard());
    ASSERT_TRUE(press_keys(keys));
    EXPECT_TRUE(count_is(h, expected)) << count(h);
  }
  // Closed, the bar opens again by F3 from the page, and searches its text anew.
  ASSERT_TRUE(press_keys("Escape"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#find-bar').hidden"));
  ASSERT_TRUE(page_keyboard());
  ASSERT_TRUE(press_keys("F3"));
  EXPECT_TRUE(h.wait_js("!document.querySelector('#find-bar').hidden && "
                        "document.activeElement === document.querySelector('#find-text')"));
  EXPECT_TRUE(count_is(h, "1 of 3")) << count(h);
}

namespace {

// A pixel of the current match's mark: orange, unlike the other matches' yellow, the engine's
// grey or dark selection, black or white text, and any of the page colours.
bool marked(guchar r, guchar g, guchar b) { return r >= 200 && g >= 90 && g <= 190 && b <= 100; }
// A pixel of the engine's highlight of the other matches.
bool yellow(guchar r, guchar g, guchar b) { return r >= 200 && g >= 200 && b <= 100; }

// The share of the pixels inside the text of paragraph `id` that `colour` picks, as the display
// shows them (an X screenshot of the page view's place on the screen).
double share_of(Harness& h, const std::string& id, bool (*colour)(guchar, guchar, guchar)) {
  Json box = h.eval("page-1", "const r = new Range(); r.selectNodeContents(document.getElementById(" + Json(id).dump() +
                                  ")); const b = r.getBoundingClientRect();"
                                  "return [Math.ceil(b.x) + 1, Math.ceil(b.y) + 2, Math.floor(b.width) - 2, Math.floor(b.height) - 4];");
  if (!box.is_array() || box[2].get<int>() <= 0 || box[3].get<int>() <= 0) return -1;
  GtkAllocation page = h.allocation("page-1");
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  gdk_display_sync(gdk_display_get_default());
  int width = box[2].get<int>(), height = box[3].get<int>();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + page.x + box[0].get<int>(),
                                               y + page.y + box[1].get<int>(), width, height);
  if (!shot) return -1;
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot), count = 0;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      const guchar* p = pixels + row * stride + column * channels;
      count += colour(p[0], p[1], p[2]) ? 1 : 0;
    }
  g_object_unref(shot);
  return static_cast<double>(count) / (width * height);
}

// Whether paragraph `current` shows the mark over most of its text (it is the whole match)
// and every other paragraph none of it, but the engine's highlight of a match while a search
// is under way (`found`).
bool marks_are(Harness& h, const std::string& current, bool found) {
  for (const char* each : {"a", "b", "c"}) {
    double mark = share_of(h, each, marked), highlight = share_of(h, each, yellow);
    bool as_expected = each == current ? mark > 0.5 : mark == 0 && (found ? highlight > 0.5 : highlight == 0);
    if (!as_expected) return false;
  }
  return true;
}

std::string shares(Harness& h) {
  std::string text;
  for (const char* each : {"a", "b", "c"})
    text += std::string(" ") + each + ": mark " + std::to_string(share_of(h, each, marked)) + ", highlight " +
            std::to_string(share_of(h, each, yellow));
  return text;
}

}  // namespace

// With the keyboard in the find field, the current match carries a mark of its own, stronger
// than the other matches' highlight, on a white page and on coloured ones, one of them with a
// selection style that would hide it; the mark follows the steps, the other matches stay
// highlighted, and both go with the bar.
TEST(FeaturesFind, TheCurrentMatchStandsOutOnAnyPage) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"/white", "body{background:#fff;color:#000}"},
      {"/green", "body{background:#2e7d32;color:#fff}"},
      // A page whose own selection style would hide the match.
      {"/hidden", "body{background:#1b5e20;color:#fff} ::selection{background:#1b5e20 !important;color:#fff !important}"},
  };
  for (const auto& [path, colours] : pages) {
    std::string body = "<style>body{margin:0;font:bold 40px sans-serif} p{margin:0 0 20px 10px} " + colours +
                       "</style><p id=a>omega</p><p id=b>omega</p><p id=c>omega</p>";
    h.server().route(path, [body](auto&, auto&) {
      return testing_support::Response{200, "text/html", testing_support::page("Marks", body)};
    });
  }
  for (const auto& [path, colours] : pages) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(load(h, h.server().url(path), "Marks - Wanderpane"));
    ASSERT_TRUE(window_active(h));
    ASSERT_TRUE(page_follows_area(h));
    ASSERT_TRUE(h.wait_js("page-1", "document.fonts.status === 'loaded'"));
    EXPECT_TRUE(h.wait_until([&] { return marks_are(h, "", false); }, 5s)) << shares(h);
    // The bar would search the last page's text again as it opens: each page is typed afresh.
    h.eval("document.querySelector('#find-text').value = '';");
    ASSERT_TRUE(open_by_keys(h));
    ASSERT_TRUE(type(h, "omega"));
    ASSERT_TRUE(count_is(h, "1 of 3")) << count(h) << " for " << h.eval("return document.querySelector('#find-text').value;");
    EXPECT_TRUE(h.wait_until([&] { return marks_are(h, "a", true); }, 5s)) << shares(h);
    ASSERT_TRUE(press_keys("Return"));
    ASSERT_TRUE(count_is(h, "2 of 3")) << count(h);
    EXPECT_TRUE(h.wait_until([&] { return marks_are(h, "b", true); }, 5s)) << shares(h);
    EXPECT_EQ(h.eval("return document.activeElement.id;"), "find-text");
    ASSERT_TRUE(press_keys("Escape"));
    ASSERT_TRUE(h.wait_js("document.querySelector('#find-bar').hidden"));
    EXPECT_TRUE(h.wait_until([&] { return marks_are(h, "", false); }, 5s)) << shares(h);
  }
}
