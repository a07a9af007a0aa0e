// The spare page view each window keeps warm: the next page view is that view, carrying no
// trace of its empty document, and a page opened while no spare is ready is made afresh.
#include "pages_support.h"
#include "spare/spare.h"

using namespace pages_testing;

namespace {

std::vector<WebKitWebView*> overlay_views(Harness& h) {
  std::vector<WebKitWebView*> views;
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(h.window()));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child; child = child->next)
    if (WEBKIT_IS_WEB_VIEW(child->data)) views.push_back(WEBKIT_WEB_VIEW(child->data));
  g_list_free(children);
  return views;
}

// The window's web view that no label names: its spare.
WebKitWebView* spare_of(Harness& h) {
  for (WebKitWebView* view : overlay_views(h)) {
    bool named = false;
    for (const auto& [label, ref] : h.app().views()) named = named || ref->native() == view;
    if (!named) return view;
  }
  return nullptr;
}

WebKitWebView* wait_spare_ready(Harness& h) {
  WebKitWebView* spare = nullptr;
  h.wait_until([&] {
    spare = spare_of(h);
    return spare && shell::spare_ready(spare);
  }, 20s);
  return spare && shell::spare_ready(spare) ? spare : nullptr;
}

}  // namespace

TEST(PagesSpare, NextPageViewIsTheWarmSpareWithoutItsEmptyDocument) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  serve(h, "/three", "Three");
  h.record_events();

  WebKitWebView* spare = wait_spare_ready(h);
  ASSERT_NE(spare, nullptr) << "the window keeps a spare page view once the chrome has loaded";
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(spare)));
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  EXPECT_EQ(h.native(label(100)), spare);
  EXPECT_FALSE(webkit_web_view_can_go_back(spare)) << "the spare's empty document is no history entry";

  // Back from the second page of the view is its first page, not the empty document.
  EXPECT_EQ(h.invoke("navigate_page", {{"id", 100}, {"action", "load"}, {"url", h.server().url("/two")}}),
            Json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_loaded(h, 100, h.server().url("/two")));
  EXPECT_EQ(h.invoke("navigate_page", {{"id", 100}, {"action", "back"}}), Json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_loaded(h, 100, h.server().url("/one")));
  EXPECT_FALSE(webkit_web_view_can_go_back(spare));

  // Taking the spare makes the next one; two pages opened at once get it and a fresh view.
  WebKitWebView* next = wait_spare_ready(h);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, spare);
  EXPECT_EQ(h.invoke("open_page", {{"id", 101}, {"url", h.server().url("/two")}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(h.invoke("open_page", {{"id", 102}, {"url", h.server().url("/three")}}), Json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_loaded(h, 101, h.server().url("/two")));
  ASSERT_TRUE(wait_loaded(h, 102, h.server().url("/three")));
  EXPECT_EQ(h.native(label(101)), next);
  EXPECT_NE(h.native(label(102)), next);

  for (const auto& payload : h.events("browser:page"))
    EXPECT_EQ(payload.dump().find("about:blank"), std::string::npos) << payload.dump();
  EXPECT_GT(h.events("browser:page").size(), 0u);
}

TEST(PagesSpare, ClosingTheTakenPageLeavesTheSpareWorking) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  ASSERT_NE(wait_spare_ready(h), nullptr);
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  EXPECT_EQ(h.invoke("close_page", {{"id", 100}}), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return h.native(label(100)) == nullptr; }));
  WebKitWebView* spare = wait_spare_ready(h);
  ASSERT_NE(spare, nullptr);
  ASSERT_TRUE(open_loaded(h, 100, "/two"));
  EXPECT_EQ(h.native(label(100)), spare);
}

// The next spare does not wait out its delay once the page that took the last one has loaded
// (here the delay would outlast the test), so a tab opened soon after finds it ready.
TEST(PagesSpare, NextSpareFollowsTheLoadOfThePageThatTookIt) {
  Harness h([](shell::Config& config) { config.spare_child.replace_after_ms = 600000; });
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  WebKitWebView* first = wait_spare_ready(h);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_EQ(h.native(label(100)), first);

  WebKitWebView* second = wait_spare_ready(h);
  ASSERT_NE(second, nullptr) << "a spare follows the taken page's load";
  EXPECT_NE(second, first);
  ASSERT_TRUE(open_loaded(h, 101, "/two"));
  EXPECT_EQ(h.native(label(101)), second);
  EXPECT_NE(wait_spare_ready(h), nullptr) << "and again after the next one";
}
