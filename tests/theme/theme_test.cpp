// The theme as the real engine computes it: the measures that shape the window, the narrow
// window rules at their exact widths and the interface scale.
#include "theme_support.h"
#include "private_display.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace testing_support;
using namespace theme_testing;

namespace {

// Drives the real window through Harness and compares what the engine computed with exact expected
// values. Each test builds its own Harness, changes one condition (tabs, window width, a root
// attribute, the scale), waits until the page shows the change, and then reads a table of styles
// and rectangles in one script run. Where a style value cannot prove the result, the tests look at
// a pixel of a screenshot or at the widget allocation of the page view. Waiting before measuring
// matters, because layout and allocation follow a change with a delay.
void open_second_tab(Harness& h) {
  click(h, "#new-tab");
  // A failed ASSERT leaves only this helper, not the calling test, whose later measures then run
  // with the wrong number of tabs.
  ASSERT_TRUE(h.wait_js("document.querySelectorAll('#tabs .tab').length === 2"));
}

// The red and blue of one pixel of the window's picture.
std::pair<int, int> red_blue_at(Harness& h, int x, int y) {
  std::string path = h.data_dir() + "/picture.png";
  // Without a picture both values are -1. That passes a check for little red, so a caller
  // expecting blue has to check the blue value as well.
  if (!h.screenshot(path)) return {-1, -1};
  cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
  // Rows are found by the stride, which cairo may pad beyond the width times four bytes.
  const unsigned char* row = cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture);
  // Cairo keeps a pixel as one 32-bit number in native byte order, so red is bits 16 to 23 and
  // blue bits 0 to 7 on any machine. It is copied here because destroying the surface frees the
  // data.
  uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
  cairo_surface_destroy(picture);
  return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>(pixel & 0xff)};
}

int start_columns(Harness& h) {
  Json columns = h.eval("return getComputedStyle(document.querySelector('.start-inner')).gridTemplateColumns;");
  std::string text = columns.get<std::string>();
  // The computed value lists one size per column with spaces between them, so "250px 250px" has
  // one space and gives 2, and a single size gives 1.
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), ' '));
}

}  // namespace

TEST(ThemeStyle, MeasuresOfTheWindow) {
  // On a shared display another test's window can hold the keyboard, and in a window without
  // it the engine keeps the field's focused look after the blur below.
  PrivateDisplay display;
  // Declared after the display, so it is destroyed first, while the display still exists.
  Harness h;
  open_second_tab(h);
  // A new tab puts the focus into the address field, at times once more after the tab is
  // counted; the focus looks are checked elsewhere: blurred until it stays away for a frame.
  ASSERT_TRUE(h.wait_until([&] {
    h.eval("document.activeElement.blur();");
    // The frame between the blur and the check gives a late focus time to arrive, and then the
    // next round blurs again.
    next_frame(h);
    return h.eval("return document.activeElement !== document.getElementById('address');") == Json(true);
  }, 5s));
  // Rectangle values are rounded to two decimals and printed as script prints numbers, hence
  // "1160" without a fraction. The caption, address, menu, favorites and tab bars add up to 30 +
  // 34 + 24 + 30 + 32 = 150, the header height that the scale test starts from.
  expect_measures(h, "restored, 1160 x 760, two tabs", {
      {".window-caption", "rect.x", "0"},
      {".window-caption", "rect.y", "0"},
      {".window-caption", "rect.width", "1160"},
      {".window-caption", "rect.height", "30"},
      {".window-caption", "background-image",
       "linear-gradient(rgb(113, 178, 255), rgb(39, 138, 249) 5%, rgb(8, 83, 206) 16%, rgb(8, 103, 236) 50%, "
       "rgb(0, 88, 215) 83%, rgb(3, 65, 171))"},
      {"body", "border-radius", "7px 7px 5px 5px"},
      {"body", "clip-path", "inset(0px round 7px 7px 5px 5px)"},
      {"body", "border-top-width", "0px"},
      {"body", "border-left", "3px solid rgb(18, 76, 182)"},
      {"body", "border-right", "3px solid rgb(18, 76, 182)"},
      {"body", "border-bottom", "3px solid rgb(18, 76, 182)"},
      {".address-bar", "rect.height", "34"},
      {".menu-bar", "rect.height", "24"},
      {".favorites-bar", "rect.height", "30"},
      {".tab-bar", "rect.height", "32"},
      {".status-bar", "rect.height", "22"},
      {".arrows", "rect.width", "74"},
      {".arrows", "rect.height", "29"},
      {"#back", "left", "2px"},
      {"#back", "rect.width", "25"},
      {"#back", "rect.height", "25"},
      {"#forward", "left", "30px"},
      {"#forward", "rect.width", "25"},
      {"#travel", "left", "57px"},
      {"#travel", "rect.width", "15"},
      {"#travel", "rect.height", "25"},
      {"#search-form", "rect.width", "257"},
      {".tab:not(.active)", "rect.height", "25"},
      {".tab:not(.active)", "margin-bottom", "3px"},
      {".tab.active", "rect.height", "26"},
      {".tab.active", "margin-bottom", "2px"},
      {".tab", "min-width", "110px"},
      {".tab", "flex-basis", "298px"},
      {".tab.active .tab-close", "display", "flex"},
      {".field", "border-color", "rgb(127, 157, 185)"},
      {"#go", "display", "none"},
      {"#zoom", "appearance", "none"},
      {"#zoom", "opacity", "0.62"},
      {".status-segments > i", "display", "flex"},
      {".status-segments > i", "rect.width", "24"},
      {"#internet-zone", "min-width", "150px"},
      {".address-bar", "flex-wrap", "nowrap"},
      {"#viewport", "zoom", "1"},
  });
}

TEST(ThemeStyle, FrameCornersFollowMaximizedState) {
  Harness h;
  // The attribute is set by script and the window keeps its size, so this covers the style rules
  // alone. The caption therefore stays 1160 wide, and the side and bottom borders remain.
  h.eval("document.documentElement.dataset.maximized = 'true';");
  expect_measures(h, "maximized", {
      {"body", "border-radius", "0px"},
      {"body", "clip-path", "none"},
      {"body", "border-left", "3px solid rgb(18, 76, 182)"},
      {"body", "border-bottom", "3px solid rgb(18, 76, 182)"},
      {".window-caption", "rect.width", "1160"},
  });
  // Set to 'false' rather than removed: the rules must depend on the value, not on the attribute
  // being there.
  h.eval("document.documentElement.dataset.maximized = 'false';");
  expect_measures(h, "restored again", {{"body", "border-radius", "7px 7px 5px 5px"}});
}

TEST(ThemeStyle, CloseButtonOfALoneTabIsNotDisplayed) {
  Harness h;
  expect_measures(h, "one tab", {{".tab .tab-close", "display", "none"}});
  open_second_tab(h);
  // Each selector reads its first match. A button with hidden visibility still has a box, unlike
  // one that is not displayed, so the image size can be read whichever tab comes first.
  expect_measures(h, "two tabs", {
      {".tab.active .tab-close", "display", "flex"},
      {".tab.active .tab-close", "visibility", "visible"},
      {".tab:not(.active) .tab-close", "visibility", "hidden"},
      {".tab .tab-close img", "rect.width", "17"},
      {".tab .tab-close img", "rect.height", "16"},
  });
}

TEST(ThemeStyle, NarrowWindowRulesAtTheirExactWidths) {
  Harness h;
  struct Width {
    int width;
    bool wraps;         // at most 800
    bool segments;      // at least 761
  };
  const std::string hidden_at_800[] = {"#print", "#feeds", "#mail", "#toolbar-help",
                                       ".command-menu[data-menu=safety]"};
  // Each limit is tested on both sides: wrapping changes between 801 and 800, the status segments
  // between 761 and 760. The order matters too, as the check after the loop needs the last width
  // to be a wrapped one.
  for (Width w : {Width{801, false, true}, Width{800, true, true}, Width{761, true, true}, Width{760, true, false}}) {
    h.resize(w.width, 760);
    std::string state = std::to_string(w.width) + "px wide";
    // The body width comes first, so a resize that did not take effect shows up as such beside the
    // rules that depend on it.
    std::vector<Measure> rows = {
        {"body", "rect.width", std::to_string(w.width)},
        {".address-bar", "flex-wrap", w.wraps ? "wrap" : "nowrap"},
        {"#internet-zone", "min-width", w.wraps ? "0px" : "150px"},
        {".status-segments > i", "display", w.segments ? "flex" : "none"},
        {".status-segments > i:last-of-type", "display", w.segments ? "flex" : "none"},
    };
    // A selector that matches nothing reads as "missing ...", which equals neither value, so a
    // removed element cannot pass as a hidden one.
    for (const auto& selector : hidden_at_800) rows.push_back({selector, "display", w.wraps ? "none" : "flex"});
    expect_measures(h, state, rows);
  }
  // Wrapped, the search field moves onto a row of its own below the address field.
  Json rows = h.eval(R"js(
    const a = document.querySelector('#address-form').getBoundingClientRect();
    const s = document.querySelector('#search-form').getBoundingClientRect();
    return [s.top >= a.bottom, document.querySelector('.address-bar').getBoundingClientRect().height > 34];
  )js");
  // The window is still 760 wide here. 34 is the height of the address bar while it has one row.
  EXPECT_EQ(rows, Json::array({true, true}));
}

TEST(ThemeStyle, FavoritesPanelWidth) {
  Harness h;
  click(h, "#favorites");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden"));
  expect_measures(h, "1160px window", {{"#favorites-panel", "rect.width", "221"}});
  // The panel stays open over the resize, so the second measure shows the same panel laid out
  // again.
  h.resize(460, 760);
  expect_measures(h, "460px window", {{"#favorites-panel", "rect.width", "117"}});
}

TEST(ThemeStyle, StartPageColumnsFollowThePageArea) {
  Harness h;
  // The page area is the window less the two 3px side borders.
  h.resize(517, 760);
  EXPECT_EQ(h.eval("return document.querySelector('#viewport').getBoundingClientRect().width;"), 511);
  // The columns change between a page area of 511 and one of 510, which is why the widths are
  // asserted before the counts.
  EXPECT_EQ(start_columns(h), 2);
  h.resize(516, 760);
  EXPECT_EQ(h.eval("return document.querySelector('#viewport').getBoundingClientRect().width;"), 510);
  EXPECT_EQ(start_columns(h), 1);
  // The favorites panel narrows the page area: the window width alone does not decide.
  h.resize(1160, 760);
  // Widening again must bring the second column back before the panel is tried.
  EXPECT_EQ(start_columns(h), 2);
  // 650 less 6 of borders leaves 644, enough for two columns, so only the panel can bring the area
  // down to 510 or less.
  h.resize(650, 760);
  click(h, "#favorites");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden"));
  Json width = h.eval("return document.querySelector('#viewport').getBoundingClientRect().width;");
  EXPECT_LE(width.get<double>(), 510);
  EXPECT_EQ(start_columns(h), 1);
}

TEST(ThemeStyle, InterfaceScaleZoomsTheChromeButNotThePageArea) {
  Harness h;
  h.server().route("/scaled", [](auto&, auto&) { return Response{200, "text/html", page("Scaled", "text")}; });
  load_through_address(h, h.server().url("/scaled"), "Scaled");
  ASSERT_TRUE(h.wait_until([&] { return h.visible("page-1"); }));
  Json before = h.eval("return document.querySelector('.chrome').getBoundingClientRect().height;");
  // The later numbers build on this height, so the test stops here if it differs.
  ASSERT_EQ(before, 150);
  // 40px down lies below the 30px caption at scale 1 and inside the 45px caption at 1.5.
  auto [red, blue] = red_blue_at(h, 600, 40);
  // No stop of the caption's gradient has more than 113 red, so a value above 200 cannot come from
  // it.
  EXPECT_GT(red, 200) << "not the caption's blue at scale 1";
  // Setting a select's value from script fires no event, so the change event is sent by hand.
  h.eval(R"js(
    const select = document.querySelector('#interface-size');
    select.value = '150';
    select.dispatchEvent(new Event('change'));
  )js");
  ASSERT_TRUE(h.wait_js("document.documentElement.style.getPropertyValue('--ui-scale') === '1.5'"));
  // The page area starts at 150 x 1.5 = 225 and is 1160 - 6 = 1154 wide. Its height is 760 - 225 -
  // 33 (the status bar, 22 x 1.5) - 3 (the bottom border) = 499.
  expect_measures(h, "scale 1.5", {
      {".chrome", "zoom", "1.5"},
      {".status-bar", "zoom", "1.5"},
      {"#viewport", "zoom", "1"},
      {"#viewport", "rect.x", "3"},
      {"#viewport", "rect.y", "225"},
      {"#viewport", "rect.width", "1154"},
      {"#viewport", "rect.height", "499"},
  });
  next_frame(h);
  // 40 of 45 pixels is about 89% down the caption, between the stops with blue 215 and blue 171,
  // where red is at most 3.
  std::tie(red, blue) = red_blue_at(h, 600, 40);
  EXPECT_LT(red, 60);
  EXPECT_GT(blue, 150) << "the caption's blue at scale 1.5";
  // The engine reports a zoomed element's own box in its zoomed units; the header's size
  // shows in where the unzoomed page area begins (150px of header, 22px of status bar).
  // The page view follows the unscaled rectangle.
  h.wait_until([&] { return h.allocation("page-1").y == 225; });
  // The wait above watches only the top edge and its result is not used: after a timeout the
  // comparison below fails and prints the actual rectangle.
  GtkAllocation a = h.allocation("page-1");
  EXPECT_EQ(Json::array({a.x, a.y, a.width, a.height}), Json::array({3, 225, 1154, 499}));
}

TEST(ThemeStyle, CrispImagesArePixelated) {
  Harness h;
  // The attribute counts by its presence, so it is set with an empty value and later removed. The
  // start page's image must stay smooth meanwhile.
  h.eval("document.documentElement.setAttribute('data-crisp', '');");
  expect_measures(h, "crisp", {
      {"#back img", "image-rendering", "pixelated"},
      {"#internet-zone img", "image-rendering", "pixelated"},
      {"#start-favorites img", "image-rendering", "auto"},
  });
  h.eval("document.documentElement.removeAttribute('data-crisp');");
  expect_measures(h, "smooth", {{"#back img", "image-rendering", "auto"}});
}

TEST(ThemeStyle, PageViewFollowsThePageAreaWhenTheAddressBarWraps) {
  Harness h;
  h.server().route("/wrap", [](auto&, auto&) { return Response{200, "text/html", page("Wrap", "text")}; });
  load_through_address(h, h.server().url("/wrap"), "Wrap");
  ASSERT_TRUE(h.wait_until([&] { return h.visible("page-1"); }));
  // 700 is below the 800 limit, so the address bar wraps and pushes the page area down.
  h.resize(700, 760);
  next_frame(h);
  Json rect = h.eval("const r = document.querySelector('#viewport').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
  EXPECT_GT(rect[1].get<double>(), 150) << "the wrapped address bar is taller";
  // Reads the allocation anew on each call, while rect was taken once after the resize and stays
  // the target.
  auto placed = [&] {
    GtkAllocation a = h.allocation("page-1");
    return Json::array({a.x, a.y, a.width, a.height});
  };
  h.wait_until([&] { return placed() == rect; }, 3s);
  EXPECT_EQ(placed(), rect);
}

TEST(ThemeStyle, TabsShrinkDownToTheirLimitThenTheStripScrolls) {
  Harness h;
  expect_measures(h, "one tab", {{".tab", "rect.width", "298"}});
  for (int count = 2; count <= 8; ++count) {
    click(h, "#new-tab");
    // Each new tab is confirmed before the next click, so a missing one is reported at its own
    // count.
    ASSERT_TRUE(h.wait_js("document.querySelectorAll('#tabs .tab').length === " + std::to_string(count)));
  }
  // The set reduces the tab widths to the distinct ones, so a single entry means that all the tabs
  // are equally wide.
  Json strip = h.eval(R"js(
    const tabs = [...document.querySelectorAll('#tabs .tab')];
    const strip = document.querySelector('#tabs');
    return [[...new Set(tabs.map(t => t.getBoundingClientRect().width))], strip.scrollWidth > strip.clientWidth];
  )js");
  // At 298 each, eight tabs would need 2384 pixels, more than the window has, so they shrink. They
  // stop at 110, together at least 880, and the strip scrolls for the rest.
  EXPECT_EQ(strip, Json::parse("[[110], true]"));
}
