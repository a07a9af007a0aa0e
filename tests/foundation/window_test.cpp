// The one window as the configuration describes it.
#include "support.h"

#include <filesystem>
#include <fstream>
#include <thread>

using namespace foundation;

TEST(FoundationWindow, SettingsOfTheShellWindow) {
  Harness h;
  GtkWindow* window = GTK_WINDOW(h.window());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "Varnelle");
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_FALSE(gtk_window_is_maximized(window));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(h.window()));
  ASSERT_NE(rgba, nullptr) << "the display offers no RGBA visual";
  EXPECT_EQ(gtk_widget_get_visual(h.window()), rgba);
  EXPECT_TRUE(gtk_widget_get_app_paintable(h.window()));

  GtkAllocation a = h.allocation("shell");
  EXPECT_EQ(a.width, 1160);
  EXPECT_EQ(a.height, 760);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1160);
  EXPECT_EQ(height, 760);
}

TEST(FoundationWindow, IconIs32By32Rgba) {
  Harness h;
  GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(h.window()));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(icon), 4);
  // Not a blank square: some pixels are opaque and some are not.
  const guint8* pixels = gdk_pixbuf_read_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon), opaque = 0, clear = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      guint8 alpha = pixels[y * stride + x * 4 + 3];
      opaque += alpha == 255;
      clear += alpha == 0;
    }
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
}

TEST(FoundationWindow, NeverSmallerThanTheMinimum) {
  Harness h;
  GtkWindow* window = GTK_WINDOW(h.window());
  const std::pair<int, int> requests[] = {{300, 200}, {100, 900}, {900, 100}, {1, 1}};
  for (const auto& [width, height] : requests) {
    gtk_window_resize(window, width, height);
    int expected_width = std::max(width, 460), expected_height = std::max(height, 440);
    EXPECT_TRUE(h.wait_until([&] {
      GtkAllocation a = h.allocation("shell");
      return a.width == expected_width && a.height == expected_height;
    }, 5s)) << width << " x " << height << " gave " << h.allocation("shell").width << " x "
            << h.allocation("shell").height;
  }
  h.resize(460, 440);
  EXPECT_EQ(h.allocation("shell").width, 460);
  EXPECT_EQ(h.allocation("shell").height, 440);
}

TEST(FoundationWindow, NativeTitleStaysWhileTheCaptionShowsThePage) {
  Harness h;
  h.server().route("/titled", [](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Some page")};
  });
  h.eval("const field = document.querySelector('#address'); field.value = " + Json(h.server().url("/titled")).dump() +
         "; document.querySelector('#address-form').requestSubmit();");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent.startsWith('Some page')"));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(h.window())), "Varnelle");
}

// Counts the disposals of an object that the test keeps alive: GObject drops its weak
// references at each disposal, so the count registers itself again every time.
struct Disposals {
  static void noted(gpointer data, GObject* object) {
    ++static_cast<Disposals*>(data)->count;
    g_object_weak_ref(object, noted, data);
  }
  int count = 0;
};

// Two close requests in one script turn queue two close steps: the window is destroyed once
// and the second step touches nothing. The test keeps the window object alive, so that a
// second destroy is counted instead of landing on freed memory.
TEST(FoundationWindow, TwoCloseRequestsInOneScriptTurnDestroyTheWindowOnce) {
  Harness h;
  GObject* window = G_OBJECT(g_object_ref(h.window()));
  Disposals disposals;
  g_object_weak_ref(window, Disposals::noted, &disposals);
  // Not waited for: the chrome's view may be gone before the script's answer comes back.
  webkit_web_view_evaluate_javascript(h.native("shell"), "window.__varnelle.window.close(); window.__varnelle.window.close();",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The loop stands still meanwhile, so both requests are taken in before either close step
  // runs, as when the loop is busy. On a slow machine the check only loses strength.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(h.wait_until([&] { return !h.app().running(); }));
  // A second close step was queued before the first ran (the view took no message after
  // that); a step queued now runs after it.
  bool after = false;
  ASSERT_TRUE(h.app().post([&after] { after = true; }));
  EXPECT_TRUE(h.wait_until([&] { return after; }));
  EXPECT_EQ(disposals.count, 1);
  g_object_weak_unref(window, Disposals::noted, &disposals);
  g_object_unref(window);
}

// Where the engine paints on the CPU (no GPU render node), nothing in the program draws with
// GL, and GTK loads no GL driver when it opens the display: on software GL that load was most
// of gtk_init.
TEST(FoundationWindow, GtkLoadsNoGlDriverWhereTheEnginePaintsOnTheCpu) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) GTEST_SKIP() << "this machine has a render node";
  Harness h;
  ASSERT_NE(h.window(), nullptr);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) EXPECT_EQ(line.find("libGLX_mesa"), std::string::npos) << line;
}
