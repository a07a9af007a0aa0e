// Many tabs, resize bursts and chrome reloads against the real engine: the registry, the
// chrome's tab strip and the window's widgets must tell the same story throughout.
#include <algorithm>
#include <set>

#include "spare/spare.h"
#include "stress_support.h"

using namespace testing_support;
using namespace stress;

namespace {

// Page views still inside the window's overlay, whatever the registry says.
// The overlay's views but the window's spare, which is no page view.
int overlay_children(Harness& h) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(h.native("shell")));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  int count = 0;
  for (GList* child = children; child; child = child->next)
    if (!WEBKIT_IS_WEB_VIEW(child->data) || !shell::is_spare(WEBKIT_WEB_VIEW(child->data))) ++count;
  g_list_free(children);
  return count;
}

bool start_page_shown(Harness& h) {
  return h.eval("return !document.querySelector('#start').hidden;") == Json(true);
}

// Opens `count` tabs on numbered pages and waits until each shows its page's title.
std::vector<int> open_batch(Harness& h, int first_page, int count) {
  std::vector<int> before = strip_ids(h);
  for (int n = 0; n < count; ++n) open_tab_on(h, h.server().url("/p/" + std::to_string(first_page + n)));
  EXPECT_TRUE(h.wait_until([&] { return static_cast<int>(strip_ids(h).size()) == static_cast<int>(before.size()) + count; }, 60s));
  std::vector<int> ids = strip_ids(h);
  std::vector<int> added(ids.begin() + static_cast<long>(before.size()), ids.end());
  std::set<std::string> expected;
  for (int id : added) expected.insert(label_of(id));
  EXPECT_TRUE(wait_pages(h, expected, 60s)) << "page views after opening " << count << " tabs";
  // Every tab shows its own page's title: each page view loaded what its tab asked for.
  std::string want = "[" ;
  for (int n = 0; n < count; ++n) want += (n ? ",'Page " : "'Page ") + std::to_string(first_page + n) + "'";
  want += "]";
  EXPECT_TRUE(h.wait_js("JSON.stringify([...document.querySelectorAll('#tabs .tab')].slice(-" + std::to_string(count) +
                        ").map(t => t.textContent.trim())) === JSON.stringify(" + want + ")", 30s))
      << h.eval("return [...document.querySelectorAll('#tabs .tab')].map(t => t.textContent.trim());").dump();
  return added;
}

// Closes every tab in the strip, the current one first, then alternately from both ends.
void close_all(Harness& h) {
  std::vector<int> ids = strip_ids(h);
  std::vector<int> order{selected_id(h)};
  std::vector<int> rest;
  for (int id : ids)
    if (id != order[0]) rest.push_back(id);
  for (size_t lo = 0, hi = rest.size(); lo < hi;) {
    order.push_back(rest[lo++]);
    if (lo < hi) order.push_back(rest[--hi]);
  }
  for (int id : order) click_close(h, id);
  EXPECT_TRUE(h.wait_until([&] {
    std::vector<int> left = strip_ids(h);
    return left.size() == 1 && std::find(ids.begin(), ids.end(), left[0]) == ids.end();
  }, 30s)) << "tabs left: " << Json(strip_ids(h)).dump();
  EXPECT_TRUE(wait_pages(h, {}, 30s));
}

}  // namespace

// 100 tabs in five batches of 20, each batch closed before the next: page views come and go
// with their tabs, ids only grow, and one fresh tab on the start page is left.
TEST(TabsStress, HundredTabsOpenAndClose) {
  Harness h;
  serve_small_pages(h);
  GtkAllocation window_before = h.allocation("shell");
  std::set<int> seen{1};
  int highest = 1;
  int page = 1;
  for (int round = 0; round < 5; ++round) {
    std::vector<int> added = open_batch(h, page, 20);
    page += 20;
    ASSERT_EQ(added.size(), 20u);
    for (int id : added) {
      EXPECT_GT(id, highest) << "a tab id was reused";
      EXPECT_TRUE(seen.insert(id).second);
      highest = std::max(highest, id);
    }
    EXPECT_EQ(selected_id(h), added.back());
    EXPECT_TRUE(h.visible(label_of(added.back())));
    for (int id : added) {
      if (id != added.back()) {
        EXPECT_FALSE(h.visible(label_of(id))) << label_of(id) << " shown behind the current tab";
      }
    }

    close_all(h);
    std::vector<int> left = strip_ids(h);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(left[0], highest) << "the fresh tab reused an id";
    highest = left[0];
    EXPECT_TRUE(seen.insert(left[0]).second);
    EXPECT_EQ(selected_id(h), left[0]);
  }
  EXPECT_EQ(page - 1, 100);
  // Destruction is queued: once it ran, the overlay holds the chrome's view only.
  EXPECT_TRUE(h.wait_until([&] { return overlay_children(h) == 1; }));
  EXPECT_EQ(page_labels(h), std::set<std::string>{});
  EXPECT_TRUE(start_page_shown(h));
  GtkAllocation window_after = h.allocation("shell");
  EXPECT_EQ(window_after.width, window_before.width);
  EXPECT_EQ(window_after.height, window_before.height);
  // The last fresh tab still works: it opens a page view under its own id.
  int last = strip_ids(h).at(0);
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " +
         Json(h.server().url("/p/last")).dump() + "; document.querySelector('#address-form').requestSubmit();");
  EXPECT_TRUE(wait_pages(h, {label_of(last)}));
  EXPECT_TRUE(h.wait_until([&] { return h.visible(label_of(last)); }));
}

namespace {

struct AllocationLog {
  GtkAllocation last{-1, -1, -1, -1};
  int changes = 0;
};

void on_page_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* log = static_cast<AllocationLog*>(data);
  if (allocation->x == log->last.x && allocation->y == log->last.y && allocation->width == log->last.width &&
      allocation->height == log->last.height)
    return;
  log->last = *allocation;
  ++log->changes;
}

Json viewport_rect(Harness& h) {
  return h.eval("const r = document.querySelector('#viewport').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
}

Json allocation_json(const GtkAllocation& a) { return Json::array({a.x, a.y, a.width, a.height}); }

}  // namespace

// A burst of window resizes moves the page view at most once per chrome animation frame,
// and it ends exactly over the page area.
TEST(TabsStress, ResizeBurstPresentsOncePerFrame) {
  Harness h;
  serve_small_pages(h);
  open_tab_on(h, h.server().url("/p/1"));
  ASSERT_TRUE(h.wait_until([&] { return h.visible("page-2"); }, 15s));
  ASSERT_TRUE(h.wait_until([&] { return allocation_json(h.allocation("page-2")) == viewport_rect(h); }));

  AllocationLog log;
  log.last = h.allocation("page-2");
  gulong handler = g_signal_connect(h.native("page-2"), "size-allocate", G_CALLBACK(on_page_allocated), &log);
  h.eval(R"js(
    window.__frames = 0;
    window.__counting = true;
    const tick = () => { window.__frames += 1; if (window.__counting) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  )js");

  // Forty sizes, each handed to the window and its configure handled before the next: far
  // more size reports than the chrome draws frames in that time.
  GtkWindow* window = GTK_WINDOW(h.window());
  for (int step = 0; step < 40; ++step) {
    gtk_window_resize(window, 900 + step * 9, 640 + step * 6);
    for (int spin = 0; spin < 4 && g_main_context_iteration(nullptr, FALSE); ++spin) {}
  }
  int final_width = 900 + 39 * 9, final_height = 640 + 39 * 6;
  ASSERT_TRUE(h.wait_until([&] {
    GtkAllocation a = h.allocation("shell");
    return a.width == final_width && a.height == final_height;
  }));
  EXPECT_TRUE(h.wait_until([&] { return allocation_json(h.allocation("page-2")) == viewport_rect(h); }))
      << allocation_json(h.allocation("page-2")) << " vs " << viewport_rect(h);
  h.pump(200ms);  // let any late presentation land before the frames are read
  int frames = h.eval("window.__counting = false; return window.__frames;").get<int>();
  g_signal_handler_disconnect(h.native("page-2"), handler);

  EXPECT_GE(log.changes, 1) << "the page view never followed the window";
  EXPECT_LE(log.changes, frames) << log.changes << " placements in " << frames << " frames";
  EXPECT_EQ(allocation_json(h.allocation("page-2")), viewport_rect(h));
  EXPECT_TRUE(h.visible("page-2"));
}

// Reloading the chrome with several tabs open drops every page view; the new document starts
// over with one tab numbered 1, whose first load makes a page view of its own.
TEST(TabsStress, ChromeReloadStartsOver) {
  Harness h;
  serve_small_pages(h);
  for (int n = 1; n <= 4; ++n) open_tab_on(h, h.server().url("/p/" + std::to_string(n)));
  ASSERT_TRUE(wait_pages(h, {"page-2", "page-3", "page-4", "page-5"}));
  ASSERT_TRUE(h.wait_js("document.querySelector('#tabs .tab.active')?.textContent.includes('Page 4')"));
  WebKitWebView* old_first = h.native("page-2");
  g_object_add_weak_pointer(G_OBJECT(old_first), reinterpret_cast<gpointer*>(&old_first));

  h.reload_chrome();
  EXPECT_TRUE(wait_pages(h, {}));
  EXPECT_TRUE(h.wait_until([&] { return overlay_children(h) == 1; }));
  EXPECT_EQ(old_first, nullptr) << "an old page view outlived the reload";
  EXPECT_EQ(strip_ids(h), std::vector<int>{1});
  EXPECT_EQ(selected_id(h), 1);
  EXPECT_TRUE(start_page_shown(h));

  // Ids start again at 1 and 2, and those labels are free for new page views.
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " +
         Json(h.server().url("/p/again")).dump() + "; document.querySelector('#address-form').requestSubmit();");
  open_tab_on(h, h.server().url("/p/second"));
  EXPECT_TRUE(wait_pages(h, {"page-1", "page-2"}));
  EXPECT_TRUE(h.wait_js("JSON.stringify([...document.querySelectorAll('#tabs .tab')].map(t => t.textContent.trim())) === "
                        "JSON.stringify(['Page again', 'Page second'])"));
  EXPECT_TRUE(h.wait_until([&] {
    WebKitWebView* view = h.native("page-2");
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string(uri) == h.server().url("/p/second");
  }));
  EXPECT_EQ(strip_ids(h), (std::vector<int>{1, 2}));
}
