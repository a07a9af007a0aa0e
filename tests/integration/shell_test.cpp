// The window, the chrome document and the app scheme, as the real engine shows them.
#include "harness.h"

using namespace testing_support;

TEST(Shell, WindowSettings) {
  Harness h;
  GtkWindow* window = GTK_WINDOW(h.window());
  EXPECT_STREQ(gtk_window_get_title(window), "Varnelle");
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_NE(gtk_window_get_icon(window), nullptr);
  GtkAllocation a = h.allocation("shell");
  EXPECT_EQ(a.width, 1160);
  EXPECT_EQ(a.height, 760);
  h.screenshot("/tmp/varnelle-start.png");
}
