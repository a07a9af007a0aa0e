// Pictures of the window's main states, for people to look at (not compared with anything).
// Usage: varnelle-screenshots <output folder>. Runs the real chrome through the test harness,
// so it needs an X display (the `screenshots` build target provides one with xvfb-run).
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "harness.h"

using namespace testing_support;

namespace {

std::string out_dir;
// Counts problems without stopping the run; main turns a nonzero count into exit code 1.
int failures = 0;

void note_failure(const std::string& what) {
  std::fprintf(stderr, "screenshots: %s\n", what.c_str());
  ++failures;
}

// The shown page view, if any, must lie exactly over the page area before the picture.
void wait_page_placed(Harness& h, const std::string& name) {
  // Both rectangles are read afresh on each call, because the layout may still be moving while
  // wait_until polls. With no visible view besides "shell", the check passes at once.
  auto placed = [&] {
    Json rect = h.eval("const r = document.querySelector('#viewport').getBoundingClientRect();"
                       " return [r.x, r.y, r.width, r.height];");
    for (const auto& [label, view] : h.app().views()) {
      if (label == "shell" || !h.visible(label)) continue;
      GtkAllocation a = h.allocation(label);
      if (Json::array({a.x, a.y, a.width, a.height}) != rect) return false;
    }
    return true;
  };
  // A timeout is recorded, but the picture is still taken, so the misplaced view can be seen.
  if (!h.wait_until(placed, 3s)) note_failure(name + ": the page view does not cover the page area");
}

void shoot(Harness& h, const std::string& name) {
  wait_page_placed(h, name);
  h.pump(250ms);  // let the last frame reach the engine's snapshot
  std::string path = out_dir + "/" + name + ".png";
  if (!h.screenshot(path)) return note_failure("could not write " + path);
  std::printf("%s\n", path.c_str());
}

// A region of an existing picture, scaled up with hard pixel edges, to judge the icons.
void crop_zoom(const std::string& from, const std::string& name, int x, int y, int width, int height, int factor) {
  // On a missing or unreadable file cairo returns a surface in an error state, not null, so it
  // still has to be destroyed. A shot that was never written is therefore counted here as a second
  // failure.
  cairo_surface_t* source = cairo_image_surface_create_from_png((out_dir + "/" + from + ".png").c_str());
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return note_failure("could not read " + from);
  }
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * factor, height * factor);
  cairo_t* cr = cairo_create(picture);
  cairo_scale(cr, factor, factor);
  // The scale is already set, so x and y count source pixels. With y 28 and factor 4, source pixel
  // (10, 30) lands at (40, 8).
  cairo_set_source_surface(cr, source, -x, -y);
  // The filter belongs to the pattern that cairo_set_source_surface has just made, so it must be
  // set after that call. cairo's default filter would smooth the edges.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string path = out_dir + "/" + name + ".png";
  if (cairo_surface_write_to_png(picture, path.c_str()) != CAIRO_STATUS_SUCCESS) note_failure("could not write " + path);
  else std::printf("%s\n", path.c_str());
  cairo_surface_destroy(picture);
  cairo_surface_destroy(source);
}

// Records a state that did not arrive and lets the run go on, so one failure does not cost the
// later pictures.
void expect(bool held, const std::string& what) {
  if (!held) note_failure("state not reached: " + what);
}

void run(Harness& h, const std::string& script) { h.eval(script); }

void click(Harness& h, const std::string& selector) {
  // Dumping the selector as JSON gives a quoted and escaped JavaScript string literal, so quotes
  // inside it cannot end the string early.
  run(h, "document.querySelector(" + Json(selector).dump() + ").click();");
}

// Types the address into the chrome's own form and waits for the caption to show the page's title.
// The wait proves a new load only if the title differs from the one shown before, which holds for
// the four fixtures.
void load(Harness& h, const std::string& url, const std::string& title) {
  run(h, "const field = document.querySelector('#address'); field.focus(); field.value = " + Json(url).dump() +
             "; document.querySelector('#address-form').requestSubmit();");
  expect(h.wait_js("document.querySelector('#caption-title').textContent === " + Json(title + " - Wanderpane").dump()),
         "loaded " + title);
}

// Here count is the total number of tabs expected after the click, not the number to add: the
// first extra tab needs 2.
void new_tab(Harness& h, int count) {
  click(h, "#new-tab");
  expect(h.wait_js("document.querySelectorAll('#tabs .tab').length === " + std::to_string(count)), "new tab");
}

// Title and colour go into the markup as they are, so they must be plain text and a valid CSS
// colour.
std::string fixture(const std::string& title, const std::string& colour) {
  return page(title,
              "<style>body{font:15px sans-serif;margin:0;color:#223}header{background:" + colour +
                  ";color:#fff;padding:24px 32px;font-size:26px}main{padding:16px 32px;line-height:1.6}</style>"
                  "<header>" + title + "</header><main><p>A loopback page served by the screenshot tool.</p>"
                  "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p></main>");
}

void serve_fixtures(Harness& h) {
  const char* pages[][3] = {{"/news", "Morning News", "#2d5f9a"},
                            {"/recipes", "Weekend Recipes", "#7a4b1f"},
                            {"/travel", "Travel Notes", "#2f7a4b"},
                            {"/weather", "Weather Today", "#555d8a"}};
  for (const auto& [path, title, colour] : pages) {
    std::string body = fixture(title, colour);
    // The handler keeps its own copy of body, since it answers requests after this loop's variable
    // is gone.
    h.server().route(path, [body](auto&, auto&) { return Response{200, "text/html", body}; });
  }
}

// The steps form one session in which each state builds on those before it, so moving or removing
// a step can change later pictures. The crop rectangles are fixed numbers for a window 1160 wide
// and 760 high.
void shoot_all(Harness& h) {
  serve_fixtures(h);
  shoot(h, "01-start-page");
  crop_zoom("01-start-page", "01-header-zoom-3x", 0, 0, 1160, 150, 3);

  load(h, h.server().url("/news"), "Morning News");
  shoot(h, "02-loaded-page");
  crop_zoom("02-loaded-page", "02-address-bar-zoom-4x", 0, 28, 580, 40, 4);

  click(h, "#bookmark");
  load(h, h.server().url("/recipes"), "Weekend Recipes");
  click(h, "#bookmark");
  click(h, "#favorites");
  expect(h.wait_js("!document.querySelector('#favorites-panel').hidden"), "favorites panel");
  // The two bookmark clicks above, on two different pages, must be the only entries, so the list
  // has to start out empty.
  expect(h.wait_js("document.querySelectorAll('#favorites-list .favorite-item').length === 2"), "two favorites");
  shoot(h, "03-favorites-panel");
  click(h, "#close-favorites");

  new_tab(h, 2);
  load(h, h.server().url("/travel"), "Travel Notes");
  new_tab(h, 3);
  load(h, h.server().url("/weather"), "Weather Today");
  shoot(h, "04-several-tabs");
  crop_zoom("04-several-tabs", "04-tab-bar-zoom-3x", 0, 112, 1160, 40, 3);
  click(h, "#quick-tabs");
  expect(h.wait_js("!document.querySelector('#overview').hidden"), "Quick Tabs");
  shoot(h, "05-quick-tabs");
  click(h, "#quick-tabs");

  // The failing address gets its own tab, which leaves the three loaded pages alone. load() does
  // not fit here because it waits for a page title.
  new_tab(h, 4);
  // Nothing listens on port 1: the load fails and the chrome shows its error page.
  run(h, "const field = document.querySelector('#address'); field.focus(); field.value = 'http://127.0.0.1:1/';"
         " document.querySelector('#address-form').requestSubmit();");
  expect(h.wait_js("!document.querySelector('#error').hidden", 20s), "error page");
  shoot(h, "06-error-page");

  // The first tab still holds Weekend Recipes, which replaced Morning News there. A loaded page is
  // needed for the zoom selector to be enabled.
  click(h, "#tabs .tab:first-child .tab-select");
  expect(h.wait_js("!document.querySelector('#zoom').disabled"), "zoom selector enabled");
  shoot(h, "07-status-bar-zoom-enabled");
  // The bottom right corner of the window: 760 + 400 = 1160 and 735 + 25 = 760.
  crop_zoom("07-status-bar-zoom-enabled", "07-status-bar-zoom-4x", 760, 735, 400, 25, 4);

  h.resize(700, 760);
  shoot(h, "08-narrow-700");
  // Back to the full size, which the caption button crop at x 1080 relies on.
  h.resize(1160, 760);

  // The panel normally opens from the Tools menu, a native menu that a snapshot cannot show.
  run(h, "document.querySelector('#appearance-settings').hidden = false;");
  shoot(h, "09-appearance-panel");
  run(h, "const select = document.querySelector('#interface-size'); select.value = '150';"
         " select.dispatchEvent(new Event('change'));");
  expect(h.wait_js("document.documentElement.style.getPropertyValue('--ui-scale') === '1.5'"), "scale 1.5");
  // The wait above sees only the style property, not the layout that follows from it, so the loop
  // runs a little longer.
  h.pump(300ms);
  shoot(h, "10-interface-150");
  // Undoes the size and the panel, so that neither shows in the pictures that follow.
  run(h, "const select = document.querySelector('#interface-size'); select.value = 'auto';"
         " select.dispatchEvent(new Event('change'));"
         " document.querySelector('#appearance-settings').hidden = true;");

  // The maximized look only: square corners and the restore glyph (no window manager here).
  run(h, "document.documentElement.dataset.maximized = 'true';"
         " document.querySelector('#window-maximize').dataset.maximized = 'true';");
  shoot(h, "11-maximized-look");
  // Only the attributes changed, not the window's size, so the buttons are still sought in the
  // last 80 of 1160 pixels.
  crop_zoom("11-maximized-look", "11-caption-buttons-zoom-8x", 1080, 0, 80, 30, 8);
  run(h, "document.documentElement.dataset.maximized = 'false';"
         " document.querySelector('#window-maximize').dataset.maximized = 'false';");

  // A page asks for the location: the information bar above the page area.
  h.eval("page-1", "navigator.geolocation.getCurrentPosition(() => {}, () => {});");
  // Waiting for the Allow button as well keeps the picture from showing the bar while its button
  // is still disabled.
  expect(h.wait_js("!document.querySelector('#permission-bar').hidden &&"
                   " !document.querySelector('#permission-allow').disabled"),
         "permission bar");
  shoot(h, "13-permission-bar");
  // A band with 8 pixels of margin above and below the bar: y 150 and height 30 give 142 and 46.
  // Rounding is needed because crop_zoom takes whole pixels.
  Json bar = h.eval("const r = document.querySelector('#permission-bar').getBoundingClientRect();"
                    " return [Math.round(r.y) - 8, Math.round(r.height) + 16];");
  // Without a measured bar there is nothing to cut out, so the zoom is skipped.
  if (bar.is_array()) crop_zoom("13-permission-bar", "13-permission-bar-zoom-3x", 0, bar[0], 1160, bar[1], 3);
  click(h, "#permission-deny");

  h.resize(460, 760);
  click(h, "#favorites");
  expect(h.wait_js("!document.querySelector('#favorites-panel').hidden"), "favorites panel at 460px");
  // Taken after number 13: the numbers are labels, not the order of capture.
  shoot(h, "12-narrow-460-favorites");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  out_dir = argv[1];
  std::filesystem::create_directories(out_dir);
  {
    // The inner block destroys the harness before the exit code is worked out.
    Harness h;
    h.pump(300ms);
    shoot_all(h);
  }
  return failures == 0 ? 0 : 1;
}
