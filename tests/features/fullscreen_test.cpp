// Full screen under a window manager, checked by the real window's geometry and by what
// covers it: F11 and the View menu for the window, and a page's own request (the Fullscreen
// API) after a real click, with every way back.
#include "features_support.h"
#include "window_manager.h"

using namespace features;
using testing_support::WindowManager;

namespace {

const Json kScreen = {0, 0, 1600, 1000};

// A player that asks for full screen when its button is clicked, and notes the answer.
const char* kPlayer =
    "<style>body{margin:0} #player{width:320px;height:180px;background:#123} button{width:200px;height:40px}</style>"
    "<div id=player><button id=go>Full screen</button></div>"
    "<script>document.getElementById('go').onclick = () => document.getElementById('player').requestFullscreen()"
    ".then(() => window.__asked = 'entered', (e) => window.__asked = 'refused');</script>";

// The same request, made by the page on its own without any user gesture.
const char* kPushy =
    "<div id=player>pushy</div><script>setTimeout(() => document.getElementById('player').requestFullscreen()"
    ".then(() => window.__asked = 'entered', (e) => window.__asked = 'refused'), 100);</script>";

// A page that paints its whole surface and, once full screen, a caption and an address bar of
// its own that would pass for the browser's.
const char* kImpostor =
    "<style>html, body { margin: 0; height: 100% } #screen { height: 100%; background: #ff00ff }"
    " #fake { height: 64px; background: #cde8ff; font: 14px sans-serif }"
    " button { position: absolute; top: 300px; left: 300px; width: 200px; height: 40px }</style>"
    "<div id=screen><div id=fake>Bank - Wanderpane<br>https://bank.example/login</div><button id=go>Play</button></div>"
    "<script>document.getElementById('go').onclick = () => document.getElementById('screen').requestFullscreen()"
    ".then(() => window.__asked = 'entered', (e) => window.__asked = 'refused');</script>";

void serve_players(Harness& h) {
  serve_pages(h);
  h.server().route("/impostor", [](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Impostor", kImpostor)};
  });
  h.server().route("/player", [](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Player", kPlayer)};
  });
  h.server().route("/pushy", [](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Pushy", kPushy)};
  });
}

GtkWindow* window(Harness& h) { return GTK_WINDOW(h.window()); }

bool run_command(const std::string& command) {
  int status = 0;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

bool fullscreen(Harness& h) {
  return (gdk_window_get_state(gtk_widget_get_window(h.window())) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Where the window is on the screen and its size.
Json geometry(Harness& h) {
  int x = 0, y = 0, width = 0, height = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  gtk_window_get_size(window(h), &width, &height);
  return {x, y, width, height};
}

bool geometry_is(Harness& h, const Json& expected) {
  return h.wait_until([&] { return geometry(h) == expected; }, 5s);
}

Json allocation_of(Harness& h, const std::string& label) {
  GtkAllocation a = h.allocation(label);
  return {a.x, a.y, a.width, a.height};
}

// The page view lies over the chrome's page area, as the chrome last presented it.
bool page_over_area(Harness& h, const std::string& label) {
  return h.wait_until([&] { return h.visible(label) && allocation_of(h, label) == viewport_rect(h); }, 5s);
}

// The page view covers the whole window, above the chrome.
bool page_covers_window(Harness& h, const std::string& label) {
  return h.wait_until([&] {
    GtkAllocation chrome = h.allocation("shell");
    return h.visible(label) && allocation_of(h, label) == Json({0, 0, chrome.width, chrome.height}) &&
           allocation_of(h, label) == Json({0, 0, kScreen[2], kScreen[3]});
  }, 5s);
}

// The chrome's look in full screen: caption and status bar gone, no frame, square corners.
Json chrome_look(Harness& h) {
  return h.eval("const shown = (s) => document.querySelector(s).getClientRects().length > 0;"
                "const body = getComputedStyle(document.body);"
                "return [shown('.window-caption'), shown('.status-bar'), body.borderLeftWidth, body.borderTopLeftRadius];");
}
const Json kFramed = {true, true, "3px", "7px"};
const Json kFullLook = {false, false, "0px", "0px"};

// The window shown, placed and sized by the window manager, with the keyboard.
void settle(Harness& h, const Json& place) {
  ASSERT_TRUE(window_active(h));
  gtk_window_move(window(h), place[0].get<int>(), place[1].get<int>());
  gtk_window_resize(window(h), place[2].get<int>(), place[3].get<int>());
  ASSERT_TRUE(geometry_is(h, place)) << geometry(h);
  // The chrome has laid itself out at that size.
  ASSERT_TRUE(h.wait_js("innerWidth === " + place[2].dump() + " && innerHeight === " + place[3].dump()));
}

const Json kPlace = {40, 40, 1000, 700};

std::string fullscreen_element(Harness& h, const std::string& label) {
  Json id = h.eval(label, "return document.fullscreenElement ? document.fullscreenElement.id : '';");
  return id.is_string() ? id.get<std::string>() : "?";
}

// The window manager takes the window out of full screen of its own accord.
bool restore_by_window_manager() { return run_command("wmctrl -r Varnelle -b remove,fullscreen"); }

// A real click on the player's button; answers once the page holds the window. The engine
// refuses a request while it still finishes an earlier change, or when the window manager is
// slow to answer; a user clicks again then, and so does this, a few times at most.
::testing::AssertionResult enter_by_click(Harness& h, const std::string& label) {
  Json asked;
  for (int attempt = 0; attempt < 4 && asked != "entered"; ++attempt) {
    h.eval(label, "window.__asked = '';");
    if (!real_click_in_page(h, label, "#go")) return ::testing::AssertionFailure() << "no click";
    if (!h.wait_js(label, "window.__asked !== ''", 10s)) return ::testing::AssertionFailure() << "no answer";
    asked = h.eval(label, "return window.__asked;");
  }
  if (asked != "entered") return ::testing::AssertionFailure() << "asked: " << asked;
  if (!h.wait_until([&] { return fullscreen(h); }, 5s)) return ::testing::AssertionFailure() << "window not full screen";
  if (!page_covers_window(h, label)) return ::testing::AssertionFailure() << "covers " << allocation_of(h, label);
  return ::testing::AssertionSuccess();
}

}  // namespace

// F11 and the View menu cover the screen; F11 again, or the window manager's restore, brings
// the window back as it was, in place and size, and maximized when it was.
TEST(FeaturesFullScreen, F11CoversTheScreenAndRestores) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/page"), "page - Wanderpane"));
  settle(h, kPlace);
  ASSERT_TRUE(page_over_area(h, "page-1"));
  EXPECT_EQ(chrome_look(h), kFramed);

  Json look_before;
  auto enter = [&](const std::string& how) {
    SCOPED_TRACE(how);
    look_before = chrome_look(h);
    if (how == "F11") {
      ASSERT_TRUE(real_click(h, "#address"));
      ASSERT_TRUE(press_keys("F11"));
    } else if (how == "F11 from the page") {
      ASSERT_TRUE(real_click_in_page(h, "page-1", "body"));
      ASSERT_TRUE(h.wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(h.native("page-1"))); }, 5s));
      ASSERT_TRUE(press_keys("F11"));
    } else {
      ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=view]", "Full screen"));
    }
    ASSERT_TRUE(h.wait_until([&] { return fullscreen(h); }, 5s));
    EXPECT_TRUE(geometry_is(h, kScreen)) << geometry(h);
    EXPECT_TRUE(h.wait_until([&] { return chrome_look(h) == kFullLook; }, 5s)) << chrome_look(h);
    // The page area takes the room of the caption and the status bar, down to the screen's edge.
    EXPECT_TRUE(h.wait_until([&] {
      Json area = viewport_rect(h);
      return area[1].get<int>() + area[3].get<int>() == kScreen[3].get<int>();
    }, 5s)) << viewport_rect(h);
    EXPECT_TRUE(page_over_area(h, "page-1")) << allocation_of(h, "page-1") << viewport_rect(h);
  };
  auto leave = [&](const Json& place, bool by_window_manager = false) {
    ASSERT_TRUE(by_window_manager ? restore_by_window_manager() : press_keys("F11"));
    ASSERT_TRUE(h.wait_until([&] { return !fullscreen(h); }, 5s));
    EXPECT_TRUE(geometry_is(h, place)) << geometry(h);
    EXPECT_TRUE(h.wait_until([&] { return chrome_look(h) == look_before; }, 5s)) << chrome_look(h);
    EXPECT_TRUE(page_over_area(h, "page-1"));
  };
  enter("F11");
  leave(kPlace);
  enter("View menu");
  leave(kPlace);
  enter("F11");
  leave(kPlace, true);
  enter("F11 from the page");
  leave(kPlace);

  click(h, "#window-maximize");
  ASSERT_TRUE(h.wait_until([&] { return gtk_window_is_maximized(window(h)); }));
  h.pump(200ms);
  Json maximized = geometry(h);
  ASSERT_TRUE(h.wait_js("document.documentElement.dataset.maximized === 'true'"));
  // Maximized, the frame keeps its side borders but loses its rounded corners.
  ASSERT_TRUE(h.wait_until([&] { return chrome_look(h) == Json({true, true, "3px", "0px"}); }, 5s)) << chrome_look(h);
  enter("F11");
  leave(maximized);
  EXPECT_TRUE(gtk_window_is_maximized(window(h)));
}

// A page asks for full screen on a click: its view covers the window above the chrome. Escape
// and F11 pressed in the page, the page's own exit and the window manager's restore each bring
// the window, the page area and the page view back.
TEST(FeaturesFullScreen, APageTakesTheWindowAndGivesItBack) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_players(h);
  ASSERT_TRUE(load(h, h.server().url("/player"), "Player - Wanderpane"));
  settle(h, kPlace);
  ASSERT_TRUE(page_over_area(h, "page-1"));
  Json area = viewport_rect(h);
  for (std::string exit : {"Escape", "F11", "the page's exit", "the window manager's restore"}) {
    SCOPED_TRACE(exit);
    ASSERT_TRUE(enter_by_click(h, "page-1"));
    EXPECT_EQ(fullscreen_element(h, "page-1"), "player");
    // A presentation at the page area, as the chrome makes, does not move the covering view.
    EXPECT_EQ(h.invoke("present_page", {{"id", 1}, {"viewport", {{"x", area[0]}, {"y", area[1]}, {"width", area[2]},
                                                                {"height", area[3]}}}}),
              Json({{"ok", nullptr}}));
    h.pump(100ms);
    EXPECT_TRUE(page_covers_window(h, "page-1")) << allocation_of(h, "page-1");
    if (exit == "Escape" || exit == "F11") ASSERT_TRUE(press_keys(exit));
    else if (exit == "the page's exit") h.eval("page-1", "await document.exitFullscreen();");
    else ASSERT_TRUE(restore_by_window_manager());
    ASSERT_TRUE(h.wait_until([&] { return !fullscreen(h); }, 5s));
    EXPECT_TRUE(geometry_is(h, kPlace)) << geometry(h);
    EXPECT_TRUE(h.wait_until([&] { return viewport_rect(h) == area; }, 5s)) << viewport_rect(h) << " was " << area;
    EXPECT_TRUE(page_over_area(h, "page-1")) << allocation_of(h, "page-1");
    // The page hears of the end a moment after the window does.
    EXPECT_TRUE(h.wait_until([&] { return fullscreen_element(h, "page-1").empty(); }, 5s))
        << fullscreen_element(h, "page-1");
    EXPECT_TRUE(h.wait_until([&] { return chrome_look(h) == kFramed; }, 5s)) << chrome_look(h);
  }
}

// Switching to another tab or closing the tab leaves the page's full screen.
TEST(FeaturesFullScreen, AnotherTabOrClosingLeavesIt) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_players(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/player"), "Player - Wanderpane"));
  settle(h, kPlace);
  ASSERT_TRUE(page_over_area(h, "page-2"));

  ASSERT_TRUE(enter_by_click(h, "page-2"));
  click(h, "#tabs .tab:first-child .tab-select");
  ASSERT_TRUE(h.wait_until([&] { return !fullscreen(h); }, 5s));
  EXPECT_TRUE(geometry_is(h, kPlace)) << geometry(h);
  EXPECT_TRUE(page_over_area(h, "page-1"));
  // Out of sight at once (past the window's edge), hidden once the engine has finished leaving.
  EXPECT_TRUE(h.wait_until([&] {
    return !h.visible("page-2") || allocation_of(h, "page-2")[0].get<int>() >= h.allocation("shell").width;
  }, 5s)) << allocation_of(h, "page-2");
  EXPECT_TRUE(h.wait_until([&] { return !h.visible("page-2"); }, 10s));
  EXPECT_TRUE(h.wait_js("page-2", "document.fullscreenElement === null", 5s));

  click(h, "#tabs .tab:last-child .tab-select");
  ASSERT_TRUE(page_over_area(h, "page-2"));
  ASSERT_TRUE(enter_by_click(h, "page-2"));
  click(h, "#tabs .tab:last-child .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1 && h.app().find("page-2") == nullptr; }));
  ASSERT_TRUE(h.wait_until([&] { return !fullscreen(h); }, 5s));
  EXPECT_TRUE(geometry_is(h, kPlace)) << geometry(h);
  EXPECT_TRUE(page_over_area(h, "page-1"));
  // The chrome takes its frame back once it hears of the window's state, a moment later.
  EXPECT_TRUE(h.wait_until([&] { return chrome_look(h) == kFramed; }, 5s)) << chrome_look(h);
}

// Without a user gesture the engine refuses the page; a page's full screen taken while the
// window is already full screen returns to the window's full screen, which F11 then ends.
TEST(FeaturesFullScreen, GesturesAndTheWindowsOwnFullScreen) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_players(h);
  ASSERT_TRUE(load(h, h.server().url("/pushy"), "Pushy - Wanderpane"));
  settle(h, kPlace);
  EXPECT_TRUE(h.wait_js("page-1", "window.__asked === 'refused'", 5s)) << h.eval("page-1", "return window.__asked;");
  h.pump(300ms);
  EXPECT_FALSE(fullscreen(h));
  EXPECT_TRUE(geometry_is(h, kPlace));

  ASSERT_TRUE(load(h, h.server().url("/player"), "Player - Wanderpane"));
  ASSERT_TRUE(real_click(h, "#address"));
  ASSERT_TRUE(press_keys("F11"));
  ASSERT_TRUE(h.wait_until([&] { return fullscreen(h); }, 5s));
  ASSERT_TRUE(h.wait_until([&] { return chrome_look(h) == kFullLook; }, 5s));
  ASSERT_TRUE(page_over_area(h, "page-1"));
  Json area = viewport_rect(h);
  ASSERT_TRUE(enter_by_click(h, "page-1"));
  ASSERT_TRUE(press_keys("Escape"));
  ASSERT_TRUE(h.wait_js("page-1", "document.fullscreenElement === null", 5s));
  h.pump(300ms);
  EXPECT_TRUE(fullscreen(h));
  EXPECT_TRUE(geometry_is(h, kScreen));
  EXPECT_TRUE(page_over_area(h, "page-1"));
  EXPECT_EQ(viewport_rect(h), area);
  EXPECT_EQ(chrome_look(h), kFullLook);

  ASSERT_TRUE(real_click(h, "#address"));
  ASSERT_TRUE(press_keys("F11"));
  ASSERT_TRUE(h.wait_until([&] { return !fullscreen(h); }, 5s));
  EXPECT_TRUE(geometry_is(h, kPlace)) << geometry(h);
  EXPECT_TRUE(h.wait_until([&] { return chrome_look(h) == kFramed; }, 5s));
}

namespace {

// The window's notice over a page's full screen, if it has made one.
GtkWidget* notice_of(Harness& h) {
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(h.window()));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  GtkWidget* found = nullptr;
  for (GList* node = children; node; node = node->next)
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(node->data)), "fullscreen-notice") == 0) found = GTK_WIDGET(node->data);
  g_list_free(children);
  return found;
}

bool notice_shown(Harness& h) {
  GtkWidget* notice = notice_of(h);
  return notice && gtk_widget_get_mapped(notice);
}

// The share of the pixels in the rectangle (window coordinates) that `pick` picks, as the
// display shows them.
template <typename Pick>
double share_of(Harness& h, GdkRectangle area, Pick pick) {
  gdk_display_sync(gdk_display_get_default());
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + area.x, y + area.y, area.width, area.height);
  if (!shot) return -1;
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot), count = 0;
  for (int row = 0; row < area.height; ++row)
    for (int column = 0; column < area.width; ++column) {
      const guchar* p = pixels + row * stride + column * channels;
      count += pick(p[0], p[1], p[2]) ? 1 : 0;
    }
  g_object_unref(shot);
  return static_cast<double>(count) / (area.width * area.height);
}

// The page's magenta and its fake caption's blue.
bool page_colour(int r, int g, int b) { return (r > 200 && g < 60 && b > 200) || (r < 220 && g > 215 && b > 240); }
// The notice's plate, dark grey, and its white text, smoothed into it: greys all.
bool notice_colour(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 16; }

}  // namespace

// A page's full screen shows, above the page, the browser's own notice of whose it is and how
// to leave, in the browser's colours whatever the page paints; it goes after a few seconds and
// comes again at the next entry. A screen reader reads it as a notification.
TEST(FeaturesFullScreen, ANoticeAboveThePageNamesItsHost) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_players(h);
  ASSERT_TRUE(load(h, h.server().url("/impostor"), "Impostor - Wanderpane"));
  settle(h, kPlace);
  ASSERT_TRUE(page_over_area(h, "page-1"));
  const std::string text = "127.0.0.1:" + std::to_string(h.server().port()) + " is now full screen \u2014 press Esc to exit";
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(enter_by_click(h, "page-1"));
    auto entered = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.wait_until([&] { return notice_shown(h); }, 3s));
    GtkWidget* notice = notice_of(h);
    AtkObject* accessible = gtk_widget_get_accessible(notice);
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_NOTIFICATION);
    EXPECT_STREQ(atk_object_get_name(accessible), text.c_str());
    GList* children = gtk_container_get_children(GTK_CONTAINER(notice));
    ASSERT_TRUE(children && GTK_IS_LABEL(children->data));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(children->data)), text.c_str());
    g_list_free(children);

    // Where it lies in the window: the overlay gives it a window of its own.
    GtkAllocation box;
    gtk_widget_get_allocation(notice, &box);
    ASSERT_TRUE(gtk_widget_translate_coordinates(notice, h.window(), 0, 0, &box.x, &box.y));
    EXPECT_GT(box.y, 0);
    EXPECT_GT(box.width, 200);
    // Drawn above the page: the page's colour shows all round it, and none of it inside.
    GdkRectangle inside{box.x + 3, box.y + 3, box.width - 6, box.height - 6};
    EXPECT_TRUE(h.wait_until([&] { return share_of(h, inside, notice_colour) > 0.97; }, 2s))
        << share_of(h, inside, notice_colour);
    EXPECT_EQ(share_of(h, inside, page_colour), 0.0);
    GdkRectangle below{box.x, box.y + box.height + 20, box.width, 40};
    EXPECT_TRUE(h.wait_until([&] { return share_of(h, below, page_colour) > 0.97; }, 2s)) << share_of(h, below, page_colour);

    // Gone after a few seconds: the page's own pixels there again.
    ASSERT_TRUE(h.wait_until([&] { return !notice_shown(h); }, 8s));
    EXPECT_GE(std::chrono::steady_clock::now() - entered, 3s);
    EXPECT_TRUE(h.wait_until([&] { return share_of(h, inside, page_colour) > 0.97; }, 2s)) << share_of(h, inside, page_colour);
    EXPECT_TRUE(fullscreen(h));
    // Now and then the engine lets an Escape after a long stay go by; a user presses again.
    for (int press = 0; press < 3 && fullscreen(h); ++press) {
      ASSERT_TRUE(press_keys("Escape"));
      h.wait_until([&] { return !fullscreen(h); }, 3s);
    }
    ASSERT_FALSE(fullscreen(h));
    ASSERT_TRUE(page_over_area(h, "page-1"));
  }
}
