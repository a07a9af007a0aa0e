// The lifetime hooks in the running program: page views discarded when the chrome document
// starts loading, and shortcut identifiers relayed to the chrome.
#include "support.h"

#include "app/lifetime.h"

using namespace foundation;
using testing_support::Response;

namespace {

void open_pages(Harness& h, std::initializer_list<std::uint32_t> ids) {
  for (std::uint32_t id : ids) {
    std::string path = "/page" + std::to_string(id);
    h.server().route(path, [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Loopback")}; });
    ASSERT_EQ(h.invoke("open_page", {{"id", id}, {"url", h.server().url(path)}}), Json({{"ok", nullptr}}));
  }
  for (std::uint32_t id : ids) {
    std::string label = "page-" + std::to_string(id);
    ASSERT_TRUE(h.wait_until([&] { return h.native(label) && !webkit_web_view_is_loading(h.native(label)); }));
  }
}

std::set<std::string> labels(Harness& h) {
  std::set<std::string> out;
  for (const auto& [label, view] : h.app().views()) out.insert(label);
  return out;
}

// The focus widget of the window; whether the window itself is active depends on the other
// windows of the display and does not matter here.
bool has_focus(Harness& h, const std::string& label) {
  WebKitWebView* view = h.native(label);
  return view && gtk_widget_is_focus(GTK_WIDGET(view));
}

}  // namespace

TEST(FoundationResetPages, ReloadingTheChromeDiscardsEveryPageView) {
  Harness h;
  EXPECT_EQ(labels(h), std::set<std::string>{"shell"});
  open_pages(h, {101, 102, 103});
  EXPECT_EQ(labels(h), (std::set<std::string>{"shell", "page-101", "page-102", "page-103"}));
  // The engine may keep its own references for a while; what counts is that each view is
  // destroyed and leaves the window.
  int destroyed = 0;
  for (const char* label : {"page-101", "page-102", "page-103"})
    g_signal_connect(h.native(label), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer count) { ++*static_cast<int*>(count); }),
                     &destroyed);

  h.reload_chrome();
  EXPECT_EQ(labels(h), std::set<std::string>{"shell"});
  EXPECT_TRUE(h.wait_until([&] { return destroyed == 3; })) << destroyed << " of 3 native views destroyed";
  for (std::uint32_t id : {101u, 102u, 103u}) {
    EXPECT_EQ(h.invoke("page_state", {{"id", id}}), Json({{"error", "That tab is closed."}})) << id;
    EXPECT_EQ(h.invoke("navigate_page", {{"id", id}, {"action", "reload"}, {"url", nullptr}}),
              Json({{"error", "That tab is closed."}}));
    EXPECT_EQ(h.invoke("close_page", {{"id", id}}), Json({{"error", "That tab is closed."}}));
  }
  // The reloaded chrome starts over with its first tab.
  EXPECT_EQ(h.eval("return document.querySelectorAll('#tabs .tab').length;"), 1);
}

TEST(FoundationResetPages, LabelsThatAreNotPageViewsStay) {
  Harness h;
  std::string url = h.server().url("/x");
  h.server().route("/x", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("X")}; });
  for (const char* label : {"page", "Page-1", "PAGE-2", "pages", "page-"}) ASSERT_NE(add_view(h, label, url), nullptr);
  varnelle::reset_pages(h.app(), *h.app().find("shell"), shell::LoadPhase::started);
  EXPECT_EQ(labels(h), (std::set<std::string>{"shell", "page", "Page-1", "PAGE-2", "pages"}));
}

TEST(FoundationResetPages, FinishedPhaseAndPageLoadsCloseNothing) {
  Harness h;
  open_pages(h, {1});
  const auto before = labels(h);
  // The chrome's finished phase, called as the loop would.
  varnelle::reset_pages(h.app(), *h.app().find("shell"), shell::LoadPhase::finished);
  // A page view's own start, called directly and happening for real.
  varnelle::reset_pages(h.app(), *h.app().find("page-1"), shell::LoadPhase::started);
  h.server().route("/next", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Next")}; });
  ASSERT_EQ(h.invoke("navigate_page", {{"id", 1}, {"action", "load"}, {"url", h.server().url("/next")}}),
            Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] {
    WebKitWebView* view = h.native("page-1");
    return view && !webkit_web_view_is_loading(view) && std::string(webkit_web_view_get_uri(view)) == h.server().url("/next");
  }));
  ASSERT_TRUE(h.wait_js("page-1", "document.title === 'Next'"));
  EXPECT_EQ(labels(h), before);
}

TEST(FoundationRelayShortcut, ReloadEmitsAndMovesNoFocus) {
  Harness h;
  open_pages(h, {1});
  h.record_events();
  gtk_widget_grab_focus(GTK_WIDGET(h.native("page-1")));
  ASSERT_TRUE(h.wait_until([&] { return has_focus(h, "page-1"); }));
  varnelle::relay_shortcut(h.app(), "reload");
  ASSERT_TRUE(h.wait_until([&] { return !h.events("browser:shortcut").empty(); }));
  EXPECT_EQ(h.events("browser:shortcut"), Json::array({"reload"}));
  h.pump(50ms);
  EXPECT_TRUE(has_focus(h, "page-1"));
}

TEST(FoundationRelayShortcut, AddressGivesTheChromeTheFocusFirst) {
  Harness h;
  open_pages(h, {1});
  h.record_events();
  gtk_widget_grab_focus(GTK_WIDGET(h.native("page-1")));
  ASSERT_TRUE(h.wait_until([&] { return has_focus(h, "page-1"); }));
  varnelle::relay_shortcut(h.app(), "address");
  ASSERT_TRUE(h.wait_until([&] { return !h.events("browser:shortcut").empty(); }));
  EXPECT_EQ(h.events("browser:shortcut"), Json::array({"address"}));
  EXPECT_TRUE(has_focus(h, "shell"));
  EXPECT_FALSE(has_focus(h, "page-1"));
}

TEST(FoundationRelayShortcut, OtherIdentifiersDoNothing) {
  Harness h;
  open_pages(h, {1});
  h.record_events();
  gtk_widget_grab_focus(GTK_WIDGET(h.native("page-1")));
  ASSERT_TRUE(h.wait_until([&] { return has_focus(h, "page-1"); }));
  for (const char* id : {"Reload", "re-load", "shell-menu-1-0", "new_tab", "Address", "address ", ""})
    varnelle::relay_shortcut(h.app(), id);
  // Events arrive in order: once this one is in, any earlier one would be too.
  varnelle::relay_shortcut(h.app(), "reopen");
  ASSERT_TRUE(h.wait_until([&] { return !h.events("browser:shortcut").empty(); }));
  EXPECT_EQ(h.events("browser:shortcut"), Json::array({"reopen"}));
  EXPECT_TRUE(has_focus(h, "page-1"));
}
