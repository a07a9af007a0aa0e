// Looks that follow real input: which image a tool button shows under the pointer (XTest
// through xdotool, since the engine's hover and active states only follow real events), and
// the focus looks. The X server's pointer and focus are shared, so these tests run alone.
#include "theme_support.h"

// After gtest: the X11 headers define macros (None, Bool) that gtest's own headers use as names.
#include <gdk/gdkx.h>

#include <string>
#include <vector>

using namespace testing_support;
using namespace theme_testing;

namespace {

void xdotool(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    ADD_FAILURE() << "xdotool: " << error->message;
    g_error_free(error);
  }
}

// Moves the pointer to the centre of the element, in screen coordinates.
void hover(Harness& h, const std::string& selector) {
  Json centre = h.eval("const r = document.querySelector(" + Json(selector).dump() +
                       ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  xdotool({"mousemove", std::to_string(x + centre[0].get<int>()), std::to_string(y + centre[1].get<int>())});
  ASSERT_TRUE(h.wait_js("document.querySelector(" + Json(selector).dump() + ").matches(':hover')"));
}

// Display of each of the button's images, by class: {"icon-normal": "block", ...}.
Json images(Harness& h, const std::string& selector) {
  return h.eval("const out = {}; for (const img of document.querySelectorAll(" + Json(selector + " img").dump() +
                ")) { const s = getComputedStyle(img); out[img.className] = [s.display, s.filter, s.opacity]; }"
                " return out;");
}

std::string shown_image(Harness& h, const std::string& selector) {
  Json all = images(h, selector);
  std::string shown;
  for (const auto& [name, looks] : all.items())
    if (looks[0] != "none") shown += (shown.empty() ? "" : "+") + name;
  return shown;
}

// Gives the window the keyboard focus, as a click on it would.
void focus_window(Harness& h) {
  std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(h.window())));
  xdotool({"windowraise", xid});
  xdotool({"windowfocus", "--sync", xid});
  ASSERT_TRUE(h.wait_js("document.hasFocus()", 3s));
}

// A run of the program on the shared display; the button is let go whatever the test left.
class ThemeInput : public ::testing::Test {
 protected:
  void TearDown() override { xdotool({"mouseup", "1"}); }

  Harness h;
};

}  // namespace

TEST_F(ThemeInput, EnabledBackButtonShowsHotThenPressed) {
  h.server().route("/one", [](auto&, auto&) { return Response{200, "text/html", page("One")}; });
  h.server().route("/two", [](auto&, auto&) { return Response{200, "text/html", page("Two")}; });
  load_through_address(h, h.server().url("/one"), "One");
  load_through_address(h, h.server().url("/two"), "Two");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#back').disabled"));
  EXPECT_EQ(shown_image(h, "#back"), "icon-normal");

  hover(h, "#back");
  EXPECT_TRUE(h.wait_until([&] { return shown_image(h, "#back") == "icon-hot"; }, 3s)) << shown_image(h, "#back");
  EXPECT_EQ(h.eval("const hot = document.querySelector('#back .icon-hot');"
                   " return [hot.naturalWidth, hot.src !== document.querySelector('#back .icon-normal').src];"),
            Json::array({25, true}));

  next_frame(h);
  xdotool({"mousedown", "1"});
  ASSERT_TRUE(h.wait_js("document.querySelector('#back').matches(':active')", 3s));
  EXPECT_EQ(shown_image(h, "#back"), "icon-pressed");
  // The round button keeps the backdrop's look: no generic pressed border or fill.
  Json looks = h.eval("const s = getComputedStyle(document.querySelector('#back'));"
                      " return [s.borderTopWidth, s.backgroundColor, s.boxShadow];");
  EXPECT_EQ(looks, Json::array({"0px", "rgba(0, 0, 0, 0)", "none"}));
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'One - Wanderpane'"));
}

TEST_F(ThemeInput, DisabledButtonsUnderThePointer) {
  ASSERT_TRUE(h.wait_js("document.querySelector('#back').disabled && document.querySelector('#reload').disabled"));

  hover(h, "#back");
  h.pump(50ms);
  EXPECT_EQ(shown_image(h, "#back"), "icon-disabled");
  Json back = images(h, "#back");
  EXPECT_EQ(back["icon-disabled"], Json::array({"block", "none", "1"}));
  // The backdrop swaps to its hot image even over a disabled button.
  Json backdrop = h.eval("return getComputedStyle(document.querySelector('.arrows')).backgroundImage;");
  std::string hot_backdrop = backdrop.get<std::string>();
  hover(h, ".search-actions");
  Json cold = h.eval("return getComputedStyle(document.querySelector('.arrows')).backgroundImage;");
  EXPECT_NE(cold.get<std::string>(), hot_backdrop);

  hover(h, "#reload");
  h.pump(50ms);
  EXPECT_EQ(shown_image(h, "#reload"), "icon-normal");
  EXPECT_EQ(images(h, "#reload")["icon-normal"], Json::array({"block", "grayscale(1)", "0.55"}));

  hover(h, "#print");
  h.pump(50ms);
  EXPECT_EQ(shown_image(h, "#print"), "icon-normal");
  EXPECT_EQ(images(h, "#print")["icon-normal"], Json::array({"block", "grayscale(1)", "0.75"}));
}

TEST_F(ThemeInput, FocusLooks) {
  focus_window(h);
  h.eval("document.querySelector('#address').focus();");
  expect_measures(h, "address focused", {
      {"#address-form", "border-color", "rgb(49, 93, 197)"},
      {"#search-form", "border-color", "rgb(127, 157, 185)"},
      {"#go", "display", "flex"},
      {"#go", "rect.width", "22"},
      {"#go", "rect.height", "20"},
      {"#go img", "rect.width", "20"},
      {"#address", "outline-style", "none"},
  });
  // Focus from script, with no pointer involved, counts as keyboard focus.
  h.eval("document.querySelector('#favorites').focus();");
  ASSERT_TRUE(h.wait_js("document.querySelector('#favorites').matches(':focus-visible')"));
  expect_measures(h, "button focused from the keyboard", {
      {"#favorites", "outline", "rgb(35, 78, 181) solid 2px"},
      {"#favorites", "outline-offset", "2px"},
      {"#go", "display", "none"},
  });
}
