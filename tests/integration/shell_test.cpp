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
  // The document fills the whole window: it has no frame of its own, so the allocation is the
  // plain window size, 1160 by 760.
  GtkAllocation a = h.allocation("shell");
  EXPECT_EQ(a.width, 1160);
  EXPECT_EQ(a.height, 760);
  h.screenshot("/tmp/varnelle-start.png");
}

TEST(Shell, BrowseEndToEnd) {
  Harness h;
  h.server().route("/hello", [](auto&, auto&) { return Response{200, "text/html", page("Hello page", "hi")}; });
  std::string address = h.server().url("/hello");
  // The address goes through Json to become a quoted script string, and requestSubmit fires the
  // form's submit event, which a plain submit() would skip.
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " + Json(address).dump() +
         "; document.querySelector('#address-form').requestSubmit();");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Hello page - Wanderpane'"));
  EXPECT_TRUE(h.wait_until([&] { return h.visible("page-1"); }));
  h.pump(300ms);
  GtkAllocation a = h.allocation("page-1");
  Json rect = h.eval("const r = document.querySelector('#viewport').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
  // The page is a widget of its own laid over the chrome's #viewport element, so both must give
  // the same four numbers. A fractional edge in the chrome's layout would fail here.
  EXPECT_EQ(Json::array({a.x, a.y, a.width, a.height}), rect);
  h.screenshot("/tmp/varnelle-page.png");
  Json state = h.invoke("page_state", {{"id", 1}});
  EXPECT_EQ(state["ok"]["url"], address);
}
