// The window comes back where the user left it, at its size, maximized or not, however the
// program ended; a place that lies off the screen as it is now is brought onto it.
#include "desktop_support.h"
#include "features_support.h"
#include "shell/window_place.h"
#include "window_manager.h"

using namespace desktop;

namespace {

constexpr int kX = 130, kY = 90, kWidth = 900, kHeight = 620;

struct Place {
  int x, y, width, height;
  bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
  return out << p.width << "x" << p.height << "+" << p.x << "+" << p.y;
}

Place place_of(Harness& h) {
  Place p{};
  gtk_window_get_position(GTK_WINDOW(h.window()), &p.x, &p.y);
  gtk_window_get_size(GTK_WINDOW(h.window()), &p.width, &p.height);
  return p;
}

bool kept(const Place& p, bool maximized) {
  auto place = shell::read_window_place(shell::window_place_file(), "shell");
  return place && place->x == p.x && place->y == p.y && place->width == p.width && place->height == p.height &&
         place->maximized == maximized;
}

// Under a window manager of its own, the window is moved and resized, maximized if asked, and
// its place is kept.
bool moved_and_resized(Harness& h, bool maximize) {
  testing_support::WindowManager wm;
  if (!features::window_active(h)) return false;
  gtk_window_move(GTK_WINDOW(h.window()), kX, kY);
  gtk_window_resize(GTK_WINDOW(h.window()), kWidth, kHeight);
  if (!h.wait_until([&] { return place_of(h) == Place{kX, kY, kWidth, kHeight} && kept(place_of(h), false); }))
    return false;
  if (maximize) {
    gtk_window_maximize(GTK_WINDOW(h.window()));
    if (!h.wait_until([&] { return gtk_window_is_maximized(GTK_WINDOW(h.window())); })) return false;
  }
  return h.wait_until([&] { return kept({kX, kY, kWidth, kHeight}, maximize); });
}

struct EndCase {
  std::string name;
  RunEnd end;
  std::function<bool(Harness&)> leave;  // ends the run as the user does; none for a kill
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class PlaceAfterEnd : public ::testing::TestWithParam<EndCase> {};

}  // namespace

TEST_P(PlaceAfterEnd, TheWindowComesBackWhereItWasLeft) {
  SharedDataFolder folder;
  const EndCase& c = GetParam();
  auto port = first_run(
      [&](Harness& h, FixtureServer&) {
        if (!moved_and_resized(h, false)) return false;
        if (!c.leave) return true;
        return c.leave(h) && h.wait_until([&] { return !h.app().running(); }, 15s);
      },
      c.end, true);
  ASSERT_TRUE(port.has_value()) << "the first run did not keep its window's place";

  testing_support::PrivateDisplay display(true);
  ASSERT_TRUE(display.ok());
  Harness h;
  ASSERT_TRUE(features::window_active(h));
  EXPECT_TRUE(h.wait_until([&] { return place_of(h) == Place{kX, kY, kWidth, kHeight}; })) << place_of(h);
  EXPECT_FALSE(gtk_window_is_maximized(GTK_WINDOW(h.window())));
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, PlaceAfterEnd,
    ::testing::Values(EndCase{"Killed", RunEnd::killed, nullptr},
                      EndCase{"CloseButton", RunEnd::by_itself,
                              [](Harness& h) {
                                h.eval("document.querySelector('#window-close').click();");
                                return true;
                              }},
                      EndCase{"CtrlQ", RunEnd::by_itself, [](Harness&) { return features::press_keys("ctrl+q"); }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// Killed while maximized: the window comes back maximized, and restoring it gives back the
// place it had before.
TEST(DesktopPlace, AMaximizedWindowComesBackMaximized) {
  SharedDataFolder folder;
  auto port = first_run([](Harness& h, FixtureServer&) { return moved_and_resized(h, true); }, RunEnd::killed, true);
  ASSERT_TRUE(port.has_value()) << "the first run did not keep its window's place";

  testing_support::PrivateDisplay display(true);
  ASSERT_TRUE(display.ok());
  Harness h;
  ASSERT_TRUE(features::window_active(h));
  EXPECT_TRUE(h.wait_until([&] { return gtk_window_is_maximized(GTK_WINDOW(h.window())); }));
  gtk_window_unmaximize(GTK_WINDOW(h.window()));
  EXPECT_TRUE(h.wait_until([&] { return place_of(h) == Place{kX, kY, kWidth, kHeight}; })) << place_of(h);
}

// A place kept on a larger screen, or one since unplugged, is brought onto the screen there is:
// the whole window within it. No window manager keeps it there instead (one may not).
TEST(DesktopPlace, APlaceOffTheScreenIsBroughtOntoIt) {
  SharedDataFolder folder;
  // Written before any run has named the program's data folder.
  const std::string file = std::string(g_getenv("VARNELLE_TEST_REUSE_DIR")) + "/XDG_DATA_HOME/varnelle/window-place";
  testing_support::PrivateDisplay display;
  ASSERT_TRUE(display.ok());
  struct Case {
    std::string name;
    shell::WindowPlace kept;
  };
  const Case cases[] = {
      {"right of and below the screen", {4000, 3000, 800, 600, false}},
      {"left of and above it", {-2000, -1500, 800, 600, false}},
      {"larger than it", {-100, -100, 2600, 1900, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(shell::write_window_place(file, "shell", c.kept));
    Harness h;
    ASSERT_TRUE(h.wait_until([&] { return gtk_widget_get_mapped(h.window()); }));
    Place p = place_of(h);
    EXPECT_GE(p.x, 0) << p;
    EXPECT_GE(p.y, 0) << p;
    EXPECT_LE(p.x + p.width, 1600) << p;
    EXPECT_LE(p.y + p.height, 1000) << p;
    EXPECT_EQ(p.width, std::min(c.kept.width, 1600)) << p;
  }
}
