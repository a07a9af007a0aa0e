// Text the user typed into a page's form, with real keys and clicks on a display of the test's
// own: reloading or closing the page asks first in the information bar, and Cancel keeps the
// text; text that the page's script wrote, or that is gone again, asks nothing.
#include <functional>

#include "real_input.h"

using namespace features;

namespace {

constexpr const char* kWarning = "This page has text you typed that will be lost.";

// A form of one text field, a text area, an editable region and a chat's line, each big enough
// to hit.
// Every load of the page gets a mark of its own, so that a reload shows.
std::string form_page(const std::string& title) {
  return testing_support::page(
      title,
      "<style>body { margin: 0; font: 16px sans-serif; }"
      " .box { display: block; box-sizing: border-box; width: 400px; height: 40px; margin: 0 0 4px; }</style>"
      "<script>window.__mark = String(Math.random()); window.__pointed = false;"
      " addEventListener('mousemove', () => { window.__pointed = true; });</script>"
      "<form id=form action='/sent'><input class=box id=field name=q></form>"
      "<textarea class=box id=notes></textarea>"
      "<div class=box id=editable contenteditable></div>"
      "<input class=box id=chat>"
      "<div class=box id=plain>plain text</div>"
      // As a chat sends its line: by script, on Enter, emptying the field without an input event.
      "<script>document.getElementById('chat').addEventListener('keydown', (e) => {"
      " if (e.key === 'Enter') { window.__said = e.target.value; e.target.value = ''; } });</script>");
}

class FeaturesTypedText : public ::testing::Test {
 protected:
  void SetUp() override {
    serve_pages(h);
    // What the form sends to is a form again.
    for (const char* name : {"form", "sent"})
      h.server().route(std::string("/") + name, [name](const std::string&, const std::string&) {
        return testing_support::Response{200, "text/html", form_page(name)};
      });
    ASSERT_TRUE(load(h, h.server().url("/form"), "form - Wanderpane"));
    ASSERT_TRUE(window_active(h));
  }

 public:
  std::string page() { return current_page(h); }

  // Clicks into the page's element and types `text` there with real keys.
  ::testing::AssertionResult type_into(const std::string& id, const std::string& text) {
    if (auto clicked = click_into_page(h, id); !clicked) return clicked;
    std::string element = "document.getElementById(" + Json(id).dump() + ")";
    if (!h.wait_js(page(), "document.activeElement === " + element, 5s))
      return ::testing::AssertionFailure() << "#" << id << " did not take the keyboard";
    if (!xdotool("type --delay 30 " + text)) return ::testing::AssertionFailure() << "xdotool failed";
    if (!h.wait_js(page(), "(" + element + ".value ?? " + element + ".textContent) === " + Json(text).dump(), 5s))
      return ::testing::AssertionFailure() << "#" << id << " never held " << text << " but "
                                           << h.eval(page(), "return " + element + ".value ?? " + element + ".textContent;");
    return ::testing::AssertionSuccess();
  }

  std::string mark() {
    Json value = h.eval(page(), "return window.__mark ?? null;");
    return value.is_string() ? value.get<std::string>() : "";
  }

  // The page loaded again since it had `before`.
  bool reloaded(const std::string& before) {
    return h.wait_until([&] {
      std::string now = mark();
      return !now.empty() && now != before;
    });
  }

  // The bar asks, and the page view has made room for it: until then the view still lies over
  // the bar's place.
  bool bar_asks(const std::string& button) {
    return h.wait_js("!document.querySelector('#typed-text-bar').hidden"
                     " && document.querySelector('#typed-text-message').textContent === " + Json(kWarning).dump() +
                     " && document.querySelector('#typed-text-go').textContent === " + Json(button).dump(), 5s) &&
           page_placed_over_area(h, page());
  }

  bool bar_hidden() { return h.eval("return document.querySelector('#typed-text-bar').hidden;") == Json(true); }

  std::string field_text() {
    Json value = h.eval(page(), "return document.getElementById('field').value;");
    return value.is_string() ? value.get<std::string>() : "";
  }

  PrivateDisplay display;
  Harness h;
};

struct Act {
  const char* name;
  std::function<bool(FeaturesTypedText&)> run;
};

}  // namespace

// Every way to reload asks once the user typed: Cancel keeps the page and its text, Reload
// reloads it, and the page reloaded holds nothing typed, so the next reload asks nothing.
TEST_F(FeaturesTypedText, ReloadAsksFirstOnceTheUserTyped) {
  REQUIRE_XDOTOOL();
  const std::vector<Act> acts = {
      {"F5", [](FeaturesTypedText&) { return press_keys("F5"); }},
      {"Ctrl+R", [](FeaturesTypedText&) { return press_keys("ctrl+r"); }},
      {"the button", [](FeaturesTypedText& t) { return real_click(t.h, "#reload"); }},
      {"the menu item", [](FeaturesTypedText& t) { return open_and_choose(t.h, ".command-menu[data-menu='page']", "Reload"); }},
  };
  for (const Act& act : acts) {
    SCOPED_TRACE(act.name);
    ASSERT_TRUE(type_into("field", "hello"));
    std::string before = mark();
    ASSERT_TRUE(act.run(*this));
    ASSERT_TRUE(bar_asks("Reload"));
    ASSERT_TRUE(real_click(h, "#typed-text-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return bar_hidden(); }, 5s));
    h.pump(300ms);
    EXPECT_EQ(mark(), before) << "Cancel reloaded the page";
    EXPECT_EQ(field_text(), "hello");

    ASSERT_TRUE(act.run(*this));
    ASSERT_TRUE(bar_asks("Reload"));
    ASSERT_TRUE(real_click(h, "#typed-text-go"));
    ASSERT_TRUE(reloaded(before));
    EXPECT_TRUE(bar_hidden());
    EXPECT_EQ(field_text(), "");

    // Nothing typed into the new document: the next reload goes at once.
    ASSERT_TRUE(click_into_page(h, "plain"));
    before = mark();
    ASSERT_TRUE(act.run(*this));
    ASSERT_TRUE(reloaded(before));
    EXPECT_TRUE(bar_hidden());
  }
}

// Every way to close a tab asks once the user typed into it: Cancel keeps the tab and its text,
// Close closes it.
TEST_F(FeaturesTypedText, ClosingATabAsksFirstOnceTheUserTyped) {
  REQUIRE_XDOTOOL();
  const std::vector<Act> acts = {
      {"Ctrl+W", [](FeaturesTypedText&) { return press_keys("ctrl+w"); }},
      {"the tab's close button", [](FeaturesTypedText& t) { return real_click(t.h, "#tabs .tab.active .tab-close"); }},
      {"a middle click on the tab", [](FeaturesTypedText& t) { return real_click(t.h, "#tabs .tab.active .tab-select", 2); }},
  };
  for (const Act& act : acts) {
    SCOPED_TRACE(act.name);
    // A tab of its own for the form, beside the first one.
    ASSERT_TRUE(new_tab(h));
    ASSERT_TRUE(load(h, h.server().url("/form"), "form - Wanderpane"));
    int tabs = tab_count(h);
    std::string label = page();
    ASSERT_TRUE(type_into("notes", "kept"));
    ASSERT_TRUE(act.run(*this));
    ASSERT_TRUE(bar_asks("Close"));
    h.record_events();
    ASSERT_TRUE(real_click(h, "#typed-text-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return bar_hidden(); }, 5s));
    h.pump(300ms);
    EXPECT_EQ(tab_count(h), tabs);
    EXPECT_EQ(h.eval(label, "return document.getElementById('notes').value;"), Json("kept"));

    ASSERT_TRUE(act.run(*this));
    ASSERT_TRUE(bar_asks("Close"));
    ASSERT_TRUE(real_click(h, "#typed-text-go"));

    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == tabs - 1 && !h.native(label); }));
    EXPECT_TRUE(bar_hidden());
  }
}

// Closing a tab in the background selects it and asks over it; another tab selected drops the
// question; the window's own close button asks once for all the tabs, over the one that holds
// the text, and Cancel keeps the window.
TEST_F(FeaturesTypedText, TheQuestionShowsOverTheTabThatHoldsTheText) {
  REQUIRE_XDOTOOL();
  std::string typed = page();
  std::string id = typed.substr(std::string("page-").size());
  ASSERT_TRUE(type_into("editable", "notes"));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/other"), "other - Wanderpane"));

  ASSERT_TRUE(real_click(h, "#tabs .tab[data-id='" + id + "'] .tab-close"));
  ASSERT_TRUE(bar_asks("Close"));
  EXPECT_EQ(page(), typed);

  click(h, "#tabs .tab:not(.active) .tab-select");
  ASSERT_TRUE(h.wait_until([&] { return page() != typed; }));
  ASSERT_TRUE(h.wait_until([&] { return bar_hidden(); }, 5s));
  click(h, "#tabs .tab[data-id='" + id + "'] .tab-select");
  ASSERT_TRUE(h.wait_until([&] { return page() == typed; }));
  h.pump(300ms);
  EXPECT_TRUE(bar_hidden()) << "the dropped question came back";

  click(h, "#tabs .tab:not(.active) .tab-select");
  ASSERT_TRUE(h.wait_until([&] { return page() != typed; }));
  ASSERT_TRUE(real_click(h, "#window-close"));
  ASSERT_TRUE(bar_asks("Close window"));
  EXPECT_EQ(page(), typed);
  ASSERT_TRUE(real_click(h, "#typed-text-cancel"));
  ASSERT_TRUE(h.wait_until([&] { return bar_hidden(); }, 5s));
  h.pump(300ms);
  EXPECT_TRUE(gtk_widget_get_visible(h.window()));
  EXPECT_EQ(tab_count(h), 2);
}

// Text that the page's own script wrote, even with events the engine marks as trusted, right
// after the user's click, and text the user typed that is gone again (erased, sent with its
// form, or sent and emptied by the page's script), asks nothing.
TEST_F(FeaturesTypedText, NothingAsksWithoutTextTheUserTyped) {
  REQUIRE_XDOTOOL();
  struct Case {
    const char* name;
    std::function<::testing::AssertionResult(FeaturesTypedText&)> prepare;
  };
  const std::vector<Case> cases = {
      {"written by script",
       [](FeaturesTypedText& t) {
         if (auto clicked = click_into_page(t.h, "plain"); !clicked) return clicked;
         t.h.eval(t.page(),
                  "const field = document.getElementById('field'); field.value = 'by script';"
                  " field.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: 'x'}));"
                  " document.getElementById('notes').focus(); document.execCommand('insertText', false, 'inserted');"
                  " document.getElementById('editable').focus(); document.execCommand('insertText', false, 'inserted');");
         if (t.h.eval(t.page(), "return document.getElementById('notes').value;") != Json("inserted"))
           return ::testing::AssertionFailure() << "the script wrote nothing";
         return ::testing::AssertionSuccess();
       }},
      {"typed and erased",
       [](FeaturesTypedText& t) {
         if (auto typed = t.type_into("field", "ab"); !typed) return typed;
         if (!press_keys("BackSpace BackSpace")) return ::testing::AssertionFailure() << "xdotool failed";
         if (!t.h.wait_js(t.page(), "document.getElementById('field').value === ''", 5s))
           return ::testing::AssertionFailure() << "the field kept its text";
         return ::testing::AssertionSuccess();
       }},
      {"typed and sent by the page",
       [](FeaturesTypedText& t) {
         if (auto typed = t.type_into("chat", "line"); !typed) return typed;
         if (!press_keys("Return")) return ::testing::AssertionFailure() << "xdotool failed";
         if (!t.h.wait_js(t.page(), "window.__said === 'line' && document.getElementById('chat').value === ''", 5s))
           return ::testing::AssertionFailure() << "the page did not send the line";
         return ::testing::AssertionSuccess();
       }},
      {"typed and sent",
       [](FeaturesTypedText& t) {
         if (auto typed = t.type_into("field", "query"); !typed) return typed;
         if (!press_keys("Return")) return ::testing::AssertionFailure() << "xdotool failed";
         if (!t.h.wait_until([&] { return caption(t.h) == "sent - Wanderpane"; }))
           return ::testing::AssertionFailure() << "the form was not sent";
         return ::testing::AssertionSuccess();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(h, h.server().url("/form"), "form - Wanderpane"));
    ASSERT_TRUE(c.prepare(*this));
    std::string before = mark();
    ASSERT_TRUE(click_into_page(h, "plain"));
    ASSERT_TRUE(press_keys("F5"));
    ASSERT_TRUE(reloaded(before)) << "the reload waited";
    EXPECT_TRUE(bar_hidden());
  }
  // A close goes at once too, once the user's last key is long past: the last tab's place is
  // taken by a new tab.
  h.pump(3500ms);
  ASSERT_TRUE(click_into_page(h, "plain"));
  h.eval(page(), "document.getElementById('notes').focus(); document.execCommand('insertText', false, 'x');");
  ASSERT_TRUE(press_keys("ctrl+w"));
  ASSERT_TRUE(h.wait_until([&] { return caption(h) == "Wanderpane"; }));
  EXPECT_TRUE(bar_hidden());
}
