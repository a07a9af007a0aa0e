// Moving, maximizing and resizing the frameless window with real pointer input, on a display
// of the test's own with a window manager.
#include "support.h"

using namespace foundation;

namespace {

bool input_tools_present() { return have("Xvfb") && have("openbox") && have("xdotool") && have("xprop"); }

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(run(argv).status, 0);
}

void move_pointer(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

// A point of an element, on the screen; fx and fy are fractions of its box.
GdkPoint on_screen(Harness& h, const std::string& selector, double fx = 0.5, double fy = 0.5) {
  Json r = h.eval("const r = document.querySelector(" + Json(selector).dump() +
                  ").getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
  GdkPoint origin = window_origin(h);
  return {origin.x + static_cast<int>(r[0].get<double>() + r[2].get<double>() * fx),
          origin.y + static_cast<int>(r[1].get<double>() + r[3].get<double>() * fy)};
}

bool same(GdkPoint a, GdkPoint b) { return a.x == b.x && a.y == b.y; }

// Counts the chrome's primary presses, so that a test knows its press has arrived.
void count_presses(Harness& h) {
  h.eval("window.__presses = 0; addEventListener('mousedown', (e) => { if (e.button === 0) ++window.__presses; }, true);");
}

// Presses at `from` and moves the pointer away in small steps, up to `steps` of them, until
// `moved` holds; releases; answers the offset reached.
// A press in the resize band never reaches the document (`reaches_chrome` false).
GdkPoint press_and_drag(Harness& h, GdkPoint from, GdkPoint step, int steps, const std::function<bool()>& moved,
                        bool reaches_chrome = true) {
  move_pointer(from.x, from.y);
  int presses = h.eval("return window.__presses;").get<int>();
  xdotool({"mousedown", "1"});
  if (reaches_chrome) {
    EXPECT_TRUE(h.wait_js("window.__presses === " + std::to_string(presses + 1)));
  }
  GdkPoint offset{0, 0};
  for (int i = 1; i <= steps; ++i) {
    offset = {step.x * i, step.y * i};
    move_pointer(from.x + offset.x, from.y + offset.y);
    h.pump(30ms);
    if (moved()) break;
  }
  // A few more steps after the first movement, so that it is a drag and not a twitch.
  for (int i = 1; i <= 3 && moved(); ++i) {
    offset = {offset.x + step.x, offset.y + step.y};
    move_pointer(from.x + offset.x, from.y + offset.y);
    h.pump(30ms);
  }
  xdotool({"mouseup", "1"});
  h.pump(50ms);
  return offset;
}

// A point of the empty caption: on #caption-drag itself, not on its icon or title.
GdkPoint empty_caption(Harness& h) {
  Json hit = h.eval(R"js(
    const drag = document.querySelector('#caption-drag').getBoundingClientRect();
    const title = document.querySelector('#caption-title').getBoundingClientRect();
    const x = (title.right + drag.right) / 2, y = drag.top + drag.height / 2;
    return [x, y, document.elementFromPoint(x, y).id];
  )js");
  EXPECT_EQ(hit[2], "caption-drag");
  GdkPoint origin = window_origin(h);
  return {origin.x + static_cast<int>(hit[0].get<double>()), origin.y + static_cast<int>(hit[1].get<double>())};
}

bool maximized(Harness& h) { return gtk_window_is_maximized(GTK_WINDOW(h.window())); }

// Waits until the window manager has shown the window and placed it.
void settle(Harness& h) {
  ASSERT_TRUE(h.wait_until([&] { return gtk_widget_get_mapped(h.window()); }));
  GdkPoint last = window_origin(h);
  int stable = 0;
  h.wait_until([&] {
    GdkPoint now = window_origin(h);
    stable = same(now, last) ? stable + 1 : 0;
    last = now;
    return stable >= 5;
  }, 3s);
  // Room to move down and to the right.
  gtk_window_move(GTK_WINDOW(h.window()), 40, 40);
  ASSERT_TRUE(h.wait_until([&] { return same(window_origin(h), GdkPoint{40, 40}); }, 5s));
}

// Every test: a display of its own with a window manager, and the window shown and placed
// there, with the chrome's presses counted. Without the tools for that the test is skipped.
class FoundationInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!input_tools_present()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
    display_.emplace(true);
    ASSERT_TRUE(display_->ok());
    run_.emplace();
    ASSERT_NO_FATAL_FAILURE(settle(*run_));
    count_presses(*run_);
  }
  Harness& harness() { return *run_; }

 private:
  // Made in SetUp, after the check that may skip the test.
  std::optional<PrivateDisplay> display_;
  std::optional<Harness> run_;
};

}  // namespace

TEST_F(FoundationInput, DraggingTheCaptionTitleMovesTheWindow) {
  Harness& h = harness();
  GdkPoint start = window_origin(h);
  for (const char* selector : {"#caption-title", "#caption-icon"}) {
    GdkPoint before = window_origin(h);
    GdkPoint offset = press_and_drag(h, on_screen(h, selector), {12, 8}, 20, [&] { return !same(window_origin(h), before); });
    EXPECT_TRUE(h.wait_until([&] {
      GdkPoint now = window_origin(h);
      return now.x == before.x + offset.x && now.y == before.y + offset.y;
    }, 3s)) << selector << ": from " << before.x << "," << before.y << " by " << offset.x << "," << offset.y
            << " to " << window_origin(h).x << "," << window_origin(h).y;
  }
  EXPECT_FALSE(same(window_origin(h), start));
  EXPECT_FALSE(maximized(h));
}

TEST_F(FoundationInput, PressOnACaptionButtonDoesNotMoveTheWindow) {
  Harness& h = harness();
  GdkPoint before = window_origin(h);
  press_and_drag(h, on_screen(h, "#window-maximize"), {12, 8}, 8, [&] { return !same(window_origin(h), before); });
  h.pump(100ms);
  EXPECT_TRUE(same(window_origin(h), before)) << window_origin(h).x << "," << window_origin(h).y;
  EXPECT_FALSE(maximized(h));
}

TEST_F(FoundationInput, DoubleClickOnTheEmptyCaptionMaximizesAndRestores) {
  Harness& h = harness();
  GtkAllocation normal = h.allocation("shell");
  GdkPoint point = empty_caption(h);
  move_pointer(point.x, point.y);
  xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(h.wait_until([&] { return maximized(h); }, 5s));
  EXPECT_TRUE(h.wait_until([&] { return h.allocation("shell").width == 1600; }, 5s));

  point = empty_caption(h);
  move_pointer(point.x, point.y);
  xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(h.wait_until([&] { return !maximized(h); }, 5s));
  EXPECT_TRUE(h.wait_until([&] {
    GtkAllocation a = h.allocation("shell");
    return a.width == normal.width && a.height == normal.height;
  }, 5s));
}

TEST_F(FoundationInput, DraggingTheCornerResizes) {
  Harness& h = harness();
  GtkAllocation before = h.allocation("shell");
  GdkPoint origin = window_origin(h);
  GdkPoint corner{origin.x + before.width - 2, origin.y + before.height - 2};
  GdkPoint offset = press_and_drag(h, corner, {10, 6}, 20, [&] { return h.allocation("shell").width != before.width; }, false);
  EXPECT_TRUE(h.wait_until([&] {
    GtkAllocation a = h.allocation("shell");
    return a.width == before.width + offset.x && a.height == before.height + offset.y;
  }, 3s)) << h.allocation("shell").width << " x " << h.allocation("shell").height << " after " << offset.x << ","
          << offset.y;
  EXPECT_TRUE(same(window_origin(h), origin));

  // The left edge, inward: smaller, but never below the minimum.
  GtkAllocation grown = h.allocation("shell");
  origin = window_origin(h);
  GdkPoint left{origin.x + 1, origin.y + grown.height / 2};
  press_and_drag(h, left, {60, 0}, 40, [&] { return h.allocation("shell").width == 460; }, false);
  EXPECT_TRUE(h.wait_until([&] { return h.allocation("shell").width == 460; }, 3s)) << h.allocation("shell").width;
  EXPECT_EQ(h.allocation("shell").height, grown.height);
}

TEST_F(FoundationInput, NoResizeBandWhileMaximized) {
  Harness& h = harness();
  gtk_window_maximize(GTK_WINDOW(h.window()));
  ASSERT_TRUE(h.wait_until([&] { return maximized(h) && h.allocation("shell").width == 1600; }, 5s));
  GtkAllocation before = h.allocation("shell");
  GdkPoint origin = window_origin(h);
  GdkPoint corner{origin.x + before.width - 2, origin.y + before.height - 2};
  // Maximized, the corner is page content: the press reaches the document.
  press_and_drag(h, corner, {-10, -6}, 8, [&] { return h.allocation("shell").width != before.width; });
  h.pump(100ms);
  EXPECT_TRUE(maximized(h));
  EXPECT_EQ(h.allocation("shell").width, before.width);
  EXPECT_EQ(h.allocation("shell").height, before.height);
}
