// Page views: which addresses they take, how they are created again, and how the page area
// is handed to one of them at a time.
#include "pages_support.h"

using namespace pages_testing;

namespace {

constexpr const char* kInvalidAddress = "Enter a valid HTTP or HTTPS address.";
constexpr const char* kInvalidArea = "Invalid content area.";

// Addresses that no page view may take; "PORT" stands for the fixture server's port.
const std::vector<std::string> kRefused = {
    "127.0.0.1:PORT/one",          // host without scheme
    "localhost/one",
    "ftp://127.0.0.1:PORT/one",
    "file:///etc/hostname",
    "about:blank",
    "http://user@127.0.0.1:PORT/one",
    "http://user:secret@127.0.0.1:PORT/one",
    "http://:secret@127.0.0.1:PORT/one",
    "http://ipc.localhost/",
    "http://ipc.localhost:PORT/one",
    "https://IPC.LOCALHOST/",
    "http://varnelle.localhost/",
    "https://varnelle.localhost:8443/one",
    "http://",
    "",
};

std::string with_port(std::string text, int port) {
  if (auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, std::to_string(port));
  return text;
}

}  // namespace

TEST(PagesView, OpenPageNormalisesTheAddress) {
  Harness h;
  int port = h.server().port();
  struct Case {
    std::string typed, loaded;
  };
  const std::vector<Case> cases = {
      {"HTTP://127.0.0.1:" + std::to_string(port), "http://127.0.0.1:" + std::to_string(port) + "/"},
      {"HtTp://LOCALHOST:" + std::to_string(port) + "/One?Q#F", "http://localhost:" + std::to_string(port) + "/One?Q#F"},
      {"http://127.0.0.1:80/x", "http://127.0.0.1/x"},
  };
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(h.invoke("open_page", {{"id", id}, {"url", c.typed}}), Json({{"ok", nullptr}}));
    ASSERT_TRUE(h.wait_until([&] { return h.native(label(id)) != nullptr; }));
    EXPECT_EQ(engine_uri(h, id), c.loaded);
    EXPECT_FALSE(h.visible(label(id))) << "a new page view stays hidden";
    ++id;
  }
}

TEST(PagesView, RefusedAddressesCreateAndLoadNothing) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  int id = 200;
  for (const auto& pattern : kRefused) {
    std::string address = with_port(pattern, h.server().port());
    SCOPED_TRACE(address);
    EXPECT_EQ(h.invoke("open_page", {{"id", id}, {"url", address}}), Json({{"error", kInvalidAddress}}));
    EXPECT_EQ(h.invoke("navigate_page", {{"id", 100}, {"action", "load"}, {"url", address}}),
              Json({{"error", kInvalidAddress}}));
    ++id;
  }
  h.pump(200ms);
  for (int created = 200; created < id; ++created) EXPECT_EQ(h.app().find(label(created)), nullptr);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/one"));
  EXPECT_EQ(h.server().hits("/one"), 1);
}

TEST(PagesView, NavigateLoadUsesTheSerialisedAddress) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  std::string typed = "HTTP://127.0.0.1:" + std::to_string(h.server().port()) + "/two";
  EXPECT_EQ(h.invoke("navigate_page", {{"id", 100}, {"action", "load"}, {"url", typed}}), Json({{"ok", nullptr}}));
  EXPECT_TRUE(wait_loaded(h, 100, h.server().url("/two")));
}

TEST(PagesView, SecondOpenForALiveIdLeavesTheFirstAlone) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_EQ(present(h, 100, viewport(10, 120, 300, 200)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return allocated(h, 100, 10, 120, 300, 200); }));
  WebKitWebView* first = h.native(label(100));

  Json again = h.invoke("open_page", {{"id", 100}, {"url", h.server().url("/two")}});
  EXPECT_EQ(again, Json({{"error", "A web view labelled page-100 already exists."}}));
  h.pump(200ms);
  EXPECT_EQ(h.native(label(100)), first);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/one"));
  EXPECT_EQ(h.server().hits("/two"), 0);
  EXPECT_TRUE(allocated(h, 100, 10, 120, 300, 200)) << "still shown where it was";

  EXPECT_EQ(h.invoke("close_page", {{"id", 100}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(h.app().find(label(100)), nullptr) << "gone from the registry at once";
  EXPECT_EQ(h.invoke("open_page", {{"id", 100}, {"url", h.server().url("/two")}}), Json({{"ok", nullptr}}));
  EXPECT_TRUE(wait_loaded(h, 100, h.server().url("/two")));
  EXPECT_FALSE(h.visible(label(100)));
}

TEST(PagesView, PresentPlacesOneViewAndHidesTheOthers) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_TRUE(open_loaded(h, 101, "/two"));

  EXPECT_EQ(present(h, 100, viewport(10, 120, 300, 200)), Json({{"ok", nullptr}}));
  EXPECT_TRUE(h.wait_until([&] { return allocated(h, 100, 10, 120, 300, 200) && !h.visible(label(101)); }));

  // The array form is the same rectangle; fractional edges are rounded.
  EXPECT_EQ(present(h, 101, Json::array({20.4, 130.6, 310, 210})), Json({{"ok", nullptr}}));
  EXPECT_TRUE(h.wait_until([&] { return allocated(h, 101, 20, 131, 310, 210) && !h.visible(label(100)); }));

  // Below one pixel becomes one pixel.
  EXPECT_EQ(present(h, 100, viewport(5, 6, 0, 0.5)), Json({{"ok", nullptr}}));
  EXPECT_TRUE(h.wait_until([&] { return allocated(h, 100, 5, 6, 1, 1) && !h.visible(label(101)); }));

  // The upper bound itself is accepted.
  EXPECT_EQ(present(h, 101, viewport(32768, 0, 32768, 32768)), Json({{"ok", nullptr}}));
  EXPECT_TRUE(h.wait_until([&] { return h.visible(label(101)) && !h.visible(label(100)); }));
  EXPECT_EQ(present(h, 101, viewport(40, 50, 200, 100)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return allocated(h, 101, 40, 50, 200, 100); }));

  // A null id hides every page view.
  EXPECT_EQ(present(h, nullptr, viewport(0, 0, 10, 10)), Json({{"ok", nullptr}}));
  EXPECT_TRUE(h.wait_until([&] { return !h.visible(label(100)) && !h.visible(label(101)); }));
  Json missing_id = h.invoke("present_page", {{"viewport", viewport(40, 50, 200, 100)}});
  EXPECT_EQ(missing_id, Json({{"ok", nullptr}}));
}

TEST(PagesView, RefusedPresentChangesNothing) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_TRUE(open_loaded(h, 101, "/two"));
  ASSERT_EQ(present(h, 100, viewport(10, 120, 300, 200)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return allocated(h, 100, 10, 120, 300, 200); }));
  EXPECT_EQ(h.invoke("close_page", {{"id", 101}}), Json({{"ok", nullptr}}));

  struct Case {
    Json id, area, answer;
  };
  const std::vector<Case> cases = {
      {101, viewport(0, 0, 10, 10), {{"error", "That tab is closed."}}},
      {nullptr, viewport(32768.5, 0, 10, 10), {{"error", kInvalidArea}}},
      {100, viewport(-1, 0, 10, 10), {{"error", kInvalidArea}}},
      {100, viewport(0, -0.5, 10, 10), {{"error", kInvalidArea}}},
      {100, viewport(0, 0, 32769, 10), {{"error", kInvalidArea}}},
      {100, viewport(0, 0, 10, 1e300), {{"error", kInvalidArea}}},
      {101, Json::array({-1, 0, 10, 10}), {{"error", kInvalidArea}}},  // the area is checked first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.dump() + " " + c.area.dump());
    EXPECT_EQ(present(h, c.id, c.area), c.answer);
  }
  h.pump(200ms);
  EXPECT_TRUE(allocated(h, 100, 10, 120, 300, 200));
}

TEST(PagesView, HiddenViewRepaintsWhenShownAgain) {
  Harness h;
  serve(h, "/green", "Green", "<style>html,body{margin:0;height:100%;background:#00ff00}</style>");
  ASSERT_TRUE(open_loaded(h, 100, "/green"));
  auto centre_colour = [&] {
    cairo_surface_t* shot = snapshot(h, h.native(label(100)));
    if (!shot) return 0u;
    unsigned colour = pixel(shot, cairo_image_surface_get_width(shot) / 2, cairo_image_surface_get_height(shot) / 2);
    cairo_surface_destroy(shot);
    return colour;
  };
  ASSERT_EQ(present(h, 100, viewport(10, 120, 300, 200)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return allocated(h, 100, 10, 120, 300, 200); }));
  EXPECT_TRUE(h.wait_until([&] { return centre_colour() == 0x00ff00u; }));

  ASSERT_EQ(present(h, nullptr, viewport(10, 120, 300, 200)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return !h.visible(label(100)); }));
  h.pump(200ms);
  ASSERT_EQ(present(h, 100, viewport(30, 140, 400, 250)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return allocated(h, 100, 30, 140, 400, 250); }));
  EXPECT_TRUE(h.wait_until([&] { return centre_colour() == 0x00ff00u; }));
  h.screenshot("/tmp/varnelle-pages-repaint.png");
}

TEST(PagesView, SharesTheWebContextButNotTheContentManager) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  WebKitWebView* page = h.native(label(100));
  WebKitWebView* chrome = h.native("shell");
  EXPECT_EQ(webkit_web_view_get_context(page), webkit_web_view_get_context(chrome));
  EXPECT_EQ(webkit_web_view_get_website_data_manager(page), webkit_web_view_get_website_data_manager(chrome));
  EXPECT_NE(webkit_web_view_get_user_content_manager(page), webkit_web_view_get_user_content_manager(chrome));
  EXPECT_FALSE(webkit_web_view_is_ephemeral(page));
  // Page content cannot even see the bridge.
  EXPECT_EQ(h.eval(label(100), "return [typeof window.__varnelle, typeof window.webkit?.messageHandlers?.varnelle];"),
            Json::array({"undefined", "undefined"}));
}

namespace {

// Text views alive: each one made is counted until it is disposed of.
int text_views_alive = 0;
void (*text_view_constructed)(GObject*) = nullptr;

void count_text_view(GObject* object) {
  if (text_view_constructed) text_view_constructed(object);
  ++text_views_alive;
  g_object_weak_ref(object, [](gpointer, GObject*) { --text_views_alive; }, nullptr);
}

void count_text_views() {
  static bool counting = false;
  if (counting) return;
  counting = true;
  auto* type_class = G_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_TEXT_VIEW));
  text_view_constructed = type_class->constructed;
  type_class->constructed = count_text_view;
}

}  // namespace

// The engine makes a hidden text view for each web view, to read key bindings with; a page
// view closed takes its own along, whether it was made afresh or taken over from the spare.
TEST(PagesView, AClosedViewLeavesNoTextViewBehind) {
  count_text_views();
  Harness h;
  serve(h, "/one", "One");
  h.pump(1s);  // the window's spare view, made a moment after start
  int before = text_views_alive;
  for (int id = 110; id < 114; ++id) {
    ASSERT_TRUE(open_loaded(h, id, "/one"));
    h.pump(600ms);  // the next one is taken over from the spare
  }
  EXPECT_GE(text_views_alive, before + 4);
  for (int id = 110; id < 114; ++id) EXPECT_EQ(h.invoke("close_page", {{"id", id}}), Json({{"ok", nullptr}}));
  // A spare view may be made again meanwhile.
  EXPECT_TRUE(h.wait_until([&] { return text_views_alive <= before + 1; }, 10s))
      << text_views_alive << " alive, " << before << " before";
}
