// Addresses a page drags onto the chrome with the user's real pointer. The chrome's own view
// never navigates for a drop, also when its document does not take the drop; a dropped web
// link opens where users expect it; anything else dropped does nothing.
#include <functional>
#include <string>
#include <vector>

#include "hostile_support.h"

namespace hostile {
namespace {

// A page with a link whose drag carries whatever address the test puts in window.__payload.
constexpr const char* kDragSource = R"html(
  <a id=drag href="/source#link" style="position:absolute;left:20px;top:20px;width:260px;height:60px;display:block">Drag me</a>
  <div id=below style="position:absolute;left:20px;top:200px;width:400px;height:200px">Drop here</div>
  <script>
    window.__payload = "";
    document.getElementById("drag").addEventListener("dragstart", (event) => {
      event.dataTransfer.setData("text/uri-list", window.__payload);
      event.dataTransfer.setData("text/plain", window.__payload);
      window.__dragging = true;
    });
    addEventListener("dragover", (event) => { window.__over = event.target.id || event.target.tagName; });
  </script>)html";

// Counts the navigations the engine asks about for one web view.
class NavigationsAsked {
 public:
  explicit NavigationsAsked(WebKitWebView* view) : view_(view) {
    signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    hook_ = g_signal_add_emission_hook(signal_, 0, on_emission, this, nullptr);
  }
  ~NavigationsAsked() { g_signal_remove_emission_hook(signal_, hook_); }
  bool asked(const std::string& uri) const {
    for (const auto& seen : uris_)
      if (seen == uri) return true;
    return false;
  }

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* self = static_cast<NavigationsAsked*>(data);
    if (g_value_get_object(&values[0]) != self->view_) return TRUE;
    if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    self->uris_.push_back(uri ? uri : "");
    return TRUE;
  }
  WebKitWebView* view_;
  guint signal_ = 0;
  gulong hook_ = 0;
  std::vector<std::string> uris_;
};

// Where the drag starts: the page's link (its page view covers the page area), or the chrome's
// address field, dragged onto the start page of a new tab.
enum class From { page_link, address_field };
enum class Onto { strip, first_tab, start_page };
enum class Outcome { nothing, new_tab, same_tab };

struct Drop {
  const char* name;
  std::string dragged;
  From from;
  Onto onto;
  bool chrome_ignores_drops;  // the chrome's document lets the drop through to the engine
  Outcome outcome;
};

class Drops : public ::testing::Test {
 protected:
  void SetUp() override {
    h.server().route("/source", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Source", kDragSource)}; });
    h.server().route("/dropped/", [](const std::string& path, const std::string&) {
      return Response{200, "text/html", testing_support::page("Dropped", "<p>" + path)};
    });
    source = h.server().url("/source");
    // What the chrome sees of drags, and a mark that a reload of its document would lose.
    h.eval(R"js(
      window.__marker = "kept";
      window.__drops = 0;
      addEventListener("drop", () => window.__drops++, true);
      addEventListener("dragstart", () => { window.__dragging = true; }, true);
      addEventListener("dragover", (event) => {
        const tab = event.target.closest("#tabs .tab");
        const strip = event.target.closest("#tabs, #new-tab") || event.target.classList.contains("tab-bar");
        window.__over = tab ? "tab-" + tab.dataset.id : strip ? "strip" : event.target.closest("#viewport") ? "viewport" : "elsewhere";
      }, true);
    )js");
  }

  // Tab 1 alone, current, showing the source page; for a drag from the address field, a new
  // tab after it showing the start page, with the address field holding the text, selected.
  void start_over(const Drop& drop) {
    h.eval("for (const b of [...document.querySelectorAll('#tabs .tab:not([data-id=\"1\"]) .tab-close')]) b.click();");
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
    if (engine_uri(h, label(1)) != source) {
      type_address(h, source);
      ASSERT_TRUE(wait_loaded(h, 1, source));
    }
    ASSERT_TRUE(h.wait_js("document.getElementById('status').textContent === 'Done'"));
    ASSERT_TRUE(h.wait_until([&] { return h.visible(label(1)); }));
    h.eval(label(1), "window.__payload = " + Json(drop.dragged).dump() + ";");
    if (drop.from == From::address_field) {
      h.eval("document.getElementById('new-tab').click();");
      ASSERT_TRUE(h.wait_js("!document.getElementById('start').hidden && document.querySelectorAll('#tabs .tab').length === 2"));
      ASSERT_TRUE(h.wait_until([&] { return !h.visible(label(1)); }));
      h.eval("const field = document.getElementById('address'); field.focus(); field.value = " + Json(drop.dragged).dump() +
             "; field.select();");
    }
  }

  GdkPoint target(Onto onto) {
    if (onto == Onto::start_page) return on_screen(h, "shell", "#start");
    if (onto == Onto::first_tab) return on_screen(h, "shell", "#tabs .tab[data-id='1'] .tab-select");
    // The strip's free part, right of the new-tab button.
    Json r = h.eval("const r = document.getElementById('new-tab').getBoundingClientRect(); return [r.right + 25, r.y + r.height / 2];");
    return view_point(h, "shell", r[0].get<double>(), r[1].get<double>());
  }

  // Presses on the source, drags until the engine has started the drag and the target sees it,
  // and lets go there.
  ::testing::AssertionResult drag(From from, Onto onto) {
    std::string expected_over = onto == Onto::start_page ? "viewport" : onto == Onto::first_tab ? "tab-1" : "strip";
    std::string source_view = from == From::page_link ? label(1) : "shell";
    h.eval(source_view, "window.__dragging = false;");
    h.eval("window.__over = null;");
    GdkPoint start;
    if (from == From::page_link) {
      if (auto hovered = hover_page(h, label(1), "#drag"); !hovered) return hovered;
      start = on_screen(h, label(1), "#drag");
    } else {
      start = on_screen(h, "shell", "#address");
      pointer_to(start);
    }
    GdkPoint to = target(onto);
    if (!xdotool({"mousedown", "1"})) return ::testing::AssertionFailure() << "xdotool failed";
    bool started = false, over = false;
    for (int step = 1; step <= 40 && !over; ++step) {
      int fraction = std::min(step, 20);
      pointer_to({start.x + (to.x - start.x) * fraction / 20 + (step % 2), start.y + (to.y - start.y) * fraction / 20});
      h.pump(30ms);
      started = started || h.eval(source_view, "return window.__dragging;") == Json(true);
      if (started && fraction == 20) over = h.wait_js("window.__over === " + Json(expected_over).dump(), 500ms);
    }
    xdotool({"mouseup", "1"});
    if (!started) return ::testing::AssertionFailure() << "the engine did not start the drag";
    if (!over)
      return ::testing::AssertionFailure() << "the drag never reached " << expected_over << " but "
                                           << h.eval("return window.__over;").dump();
    return ::testing::AssertionSuccess();
  }

  PrivateDisplay display;
  Harness h;
  std::string source;
};

TEST_F(Drops, OnlyWebLinksOpenAndTheChromeNeverNavigates) {
  std::string dropped = h.server().url("/dropped/");
  std::string app_document = "varnelle://localhost/index.html", app_script = "varnelle://localhost/assets/index-BnVH1nyN.js";
  std::string with_password = "http://user:secret@127.0.0.1:" + std::to_string(h.server().port()) + "/dropped/secret";
  const std::vector<Drop> drops = {
      {"the chrome's document onto the tab strip", app_document, From::page_link, Onto::strip, false, Outcome::nothing},
      {"the chrome's script onto a tab", app_script, From::page_link, Onto::first_tab, false, Outcome::nothing},
      {"the chrome's document, not taken by the chrome", app_document, From::page_link, Onto::strip, true, Outcome::nothing},
      {"the chrome's script, not taken by the chrome", app_script, From::page_link, Onto::first_tab, true, Outcome::nothing},
      {"a file onto the tab strip", "file:///etc/passwd", From::page_link, Onto::strip, false, Outcome::nothing},
      {"an address with a password onto a tab", with_password, From::page_link, Onto::first_tab, false, Outcome::nothing},
      {"the chrome's document onto the start page", app_document, From::address_field, Onto::start_page, false,
       Outcome::nothing},
      {"a web link onto the tab strip", dropped + "strip", From::page_link, Onto::strip, false, Outcome::new_tab},
      {"a web link onto a tab", dropped + "tab", From::page_link, Onto::first_tab, false, Outcome::same_tab},
      {"a web address onto the start page", dropped + "start", From::address_field, Onto::start_page, false,
       Outcome::same_tab},
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.name);
    start_over(drop);
    int tabs = tab_count(h);
    if (drop.chrome_ignores_drops)
      h.eval("window.__silence = (e) => e.stopImmediatePropagation();"
             "for (const name of ['dragenter', 'dragover', 'drop']) addEventListener(name, window.__silence, true);");
    NavigationsAsked chrome_asked(h.native("shell"));
    int drops_before = h.eval("return window.__drops;").get<int>();
    ASSERT_TRUE(drag(drop.from, drop.onto));

    if (drop.outcome == Outcome::nothing) {
      // The drop was handled: by the chrome's document, or else the engine asked the shell.
      ASSERT_TRUE(h.wait_until([&] {
        if (drop.chrome_ignores_drops) return chrome_asked.asked(drop.dragged);
        return h.eval("return window.__drops;").get<int>() > drops_before;
      }));
      EXPECT_EQ(tab_count(h), tabs);
      EXPECT_EQ(engine_uri(h, label(1)), source);
    } else {
      // It loads in the tab that is current afterwards: a new one, or the one it was dropped on.
      int expected_tabs = drop.outcome == Outcome::new_tab ? tabs + 1 : tabs;
      EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == expected_tabs; }));
      EXPECT_TRUE(h.wait_js("document.getElementById('address').value === " + Json(drop.dragged).dump()));
      int current = tab_strip(h)["active"][0].get<int>();
      if (drop.onto == Onto::first_tab) {
        EXPECT_EQ(current, 1);
      }
      EXPECT_TRUE(wait_loaded(h, current, drop.dragged));
    }
    if (drop.chrome_ignores_drops)
      h.eval("for (const name of ['dragenter', 'dragover', 'drop']) removeEventListener(name, window.__silence, true);");
    EXPECT_EQ(engine_uri(h, "shell"), app_document);
    EXPECT_EQ(h.eval("return window.__marker;"), Json("kept")) << "the chrome's document was replaced";
    EXPECT_TRUE(consistent(h));
  }
  EXPECT_EQ(h.server().hits("/dropped/secret"), 0);
  for (const char* where : {"/dropped/strip", "/dropped/tab", "/dropped/start"}) EXPECT_EQ(h.server().hits(where), 1) << where;
}

}  // namespace
}  // namespace hostile
