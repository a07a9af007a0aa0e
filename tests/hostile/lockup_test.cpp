// Pages that try to lock up the browser or take its tabs: a print loop, a flood of pop-ups, more
// pages than the display takes, a history flush, a title storm and a page that asks before it
// is left. Each is driven with real input (XTest on the test's own display) where the user's
// own act matters, and checked by what the user can still do afterwards and by what reached
// the loopback server.
#include <functional>
#include <string>
#include <vector>

#include "hostile_support.h"

namespace hostile {
namespace {

constexpr const char* kPrintRefused = "Wanderpane blocked printing from 127.0.0.1.";
constexpr const char* kTooManyPages = "Too many pages are open. Close a tab to open another.";

std::vector<GtkWindow*> toplevels_of(const char* type_name) {
  GType type = g_type_from_name(type_name);
  std::vector<GtkWindow*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (type && G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found.push_back(GTK_WINDOW(it->data));
  g_list_free(windows);
  return found;
}

size_t print_dialogs() { return toplevels_of("GtkPrintUnixDialog").size(); }

// This display has no window manager to place dialogs: keep them off the chrome, so that the
// pointer and the keys the test sends reach the chrome.
void move_aside(GtkWindow* window) { gtk_window_move(window, 1200, 0); }

void serve(Harness& h, const std::string& path, const std::string& title, const std::string& body) {
  h.server().route(path, [=](auto&, auto&) { return Response{200, "text/html", testing_support::page(title, body)}; });
}

// The chrome shows the current tab done at the address.
bool chrome_shows(Harness& h, const std::string& address) {
  return h.wait_js("document.activeElement !== document.getElementById('address') && "
                   "document.getElementById('address').value === " + Json(address).dump() +
                   " && document.getElementById('status').textContent === 'Done'");
}

// The page view of tab `id` has loaded the address, and the chrome shows it as done.
bool shows_loaded(Harness& h, int id, const std::string& address, std::chrono::milliseconds timeout = 10s) {
  return wait_loaded(h, id, address, timeout) && chrome_shows(h, address);
}

int current_tab(Harness& h) { return tab_strip(h)["active"][0].get<int>(); }

// A page that prints whenever it can: at once, every 10 ms, after each dialog, and on a click.
constexpr const char* kPrintLoop = R"html(
  <button id=print style="position:absolute;left:20px;top:20px;width:220px;height:60px">Print this page</button>
  <script>
    window.__prints = 0;
    const again = () => { window.__prints++; print(); };
    document.getElementById("print").addEventListener("click", again);
    addEventListener("afterprint", again);
    let rounds = 0;
    const loop = () => { if (rounds++ < 6000) { again(); setTimeout(loop, 10); } };
    loop();
  </script>)html";

TEST(Lockups, PrintLoopGetsOneDialogForTheUsersClickAndTheChromeStaysUsable) {
  PrivateDisplay display;
  Harness h;
  serve(h, "/print-loop", "Printing", kPrintLoop);
  std::string address = h.server().url("/print-loop");
  type_address(h, address);
  ASSERT_TRUE(wait_loaded(h, 1, address));
  auto page_asks_more = [&] {
    int prints = h.eval(label(1), "return window.__prints;").get<int>();
    return h.wait_js(label(1), "window.__prints > " + std::to_string(prints + 20));
  };

  // Without the user, every request is refused and said so; no dialog opens.
  ASSERT_TRUE(h.wait_until([&] { return status_text(h) == kPrintRefused; })) << status_text(h);
  ASSERT_TRUE(page_asks_more());
  EXPECT_EQ(print_dialogs(), 0u);

  // The user's click gets one dialog, however often the page asks meanwhile.
  ASSERT_TRUE(click_page(h, label(1), "#print"));
  ASSERT_TRUE(h.wait_until([] { return print_dialogs() == 1; }));
  ASSERT_TRUE(page_asks_more());
  EXPECT_EQ(print_dialogs(), 1u);
  // Dismissed, it does not come back: the click was used.
  gtk_dialog_response(GTK_DIALOG(toplevels_of("GtkPrintUnixDialog")[0]), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(h.wait_until([] { return print_dialogs() == 0; }));
  ASSERT_TRUE(page_asks_more());
  EXPECT_EQ(print_dialogs(), 0u);

  // The chrome's own Print… always works, and its dialog holds neither the chrome's buttons,
  // nor its keys, nor the closing of the tab.
  ASSERT_TRUE(click_chrome(h, "#print"));
  ASSERT_TRUE(h.wait_until([] { return print_dialogs() == 1; }));
  move_aside(toplevels_of("GtkPrintUnixDialog")[0]);
  ASSERT_TRUE(chrome_keys(h, "ctrl+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(click_chrome(h, "#tabs .tab.active .tab-close"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1 && current_tab(h) == 1; }));
  ASSERT_TRUE(chrome_keys(h, "ctrl+w"));
  EXPECT_TRUE(h.wait_until([&] { return h.app().find(label(1)) == nullptr && print_dialogs() == 0; }));
  EXPECT_TRUE(h.wait_until([&] { return tab_strip(h)["ids"] == Json::array({3}); }));
  EXPECT_EQ(h.server().hits("/print-loop"), 1);
  EXPECT_TRUE(consistent(h));
}

// A page whose button opens a thousand windows, which also asks for one on its own, and a link
// aimed at a new window.
constexpr const char* kPopups = R"html(
  <button id=flood style="position:absolute;left:20px;top:20px;width:220px;height:60px">Win a prize</button>
  <a id=link target=_blank href="/popup/link" style="position:absolute;left:20px;top:120px;width:220px;height:40px;display:block">A new window</a>
  <script>
    document.getElementById("flood").addEventListener("click", () => {
      for (let i = 0; i < 1000; i++) window.open("/popup/flood-" + i);
    });
    window.__unasked = window.open("/popup/unasked");
  </script>)html";

TEST(Lockups, OneClickOpensAtMostOneTabAndTheRestOfTheFloodIsCounted) {
  PrivateDisplay display;
  Harness h;
  serve(h, "/popups", "Prizes", kPopups);
  std::vector<std::string> popups_requested;
  h.server().route("/popup/", [&](const std::string& path, const std::string&) {
    popups_requested.push_back(path);
    return Response{200, "text/html", testing_support::page("Pop-up", "<p>" + path)};
  });
  std::string address = h.server().url("/popups");
  type_address(h, address);
  ASSERT_TRUE(wait_loaded(h, 1, address));

  // Asked for without the user: the engine itself gives no window.
  EXPECT_EQ(h.eval(label(1), "return window.__unasked;"), Json(nullptr));
  EXPECT_EQ(tab_count(h), 1);

  // One click: one tab, the other 999 requests blocked and counted.
  ASSERT_TRUE(click_page(h, label(1), "#flood"));
  ASSERT_TRUE(h.wait_until([&] { return status_text(h) == "Wanderpane blocked 999 pop-ups from 127.0.0.1."; }, 30s))
      << status_text(h);
  EXPECT_EQ(tab_count(h), 2);
  // The page host numbers a pop-up's tab itself.
  int popup = tab_strip(h)["ids"].back().get<int>();
  EXPECT_NE(popup, 1);
  ASSERT_TRUE(wait_loaded(h, popup, h.server().url("/popup/flood-0")));
  EXPECT_EQ(popups_requested, std::vector<std::string>{"/popup/flood-0"});

  // A click on a link aimed at a new window still opens its tab.
  ASSERT_TRUE(click_chrome(h, "#tabs .tab[data-id='1'] .tab-select"));
  ASSERT_TRUE(h.wait_until([&] { return current_tab(h) == 1 && h.visible(label(1)); }));
  ASSERT_TRUE(click_page(h, label(1), "#link"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 3; }));
  ASSERT_TRUE(wait_loaded(h, 2, h.server().url("/popup/link")));
  EXPECT_EQ(popups_requested, (std::vector<std::string>{"/popup/flood-0", "/popup/link"}));

  // The user's own keys still open and close tabs.
  ASSERT_TRUE(chrome_keys(h, "ctrl+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 4; }));
  ASSERT_TRUE(chrome_keys(h, "ctrl+w"));
  EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == 3; }));
  EXPECT_EQ(h.server().hits("/popups"), 1);
  EXPECT_TRUE(consistent(h));
}

TEST(Lockups, PastThePageLimitAnotherPageIsRefusedWithAStatusTextAndNothingIsLost) {
  PrivateDisplay display;
  Harness h([](shell::Config& config) { config.max_child_views = 3; });
  h.server().route("/limit/", [](const std::string& path, const std::string&) {
    return Response{200, "text/html",
                    testing_support::page("Page " + path.substr(7),
                                          "<a id=link target=_blank href='/limit/popup' style='display:block;width:200px;height:40px'>more</a>")};
  });
  auto address = [&](const std::string& n) { return h.server().url("/limit/" + n); };
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) {
      ASSERT_TRUE(click_chrome(h, "#new-tab"));
    }
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == n; }));
    type_address(h, address(std::to_string(n)));
    ASSERT_TRUE(wait_loaded(h, n, address(std::to_string(n))));
  }

  // A fourth page: its tab says why, and so does the status bar; nothing was requested.
  ASSERT_TRUE(click_chrome(h, "#new-tab"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 4; }));
  type_address(h, address("4"));
  ASSERT_TRUE(h.wait_js("!document.getElementById('error').hidden"));
  EXPECT_EQ(h.eval("return document.getElementById('error-detail').textContent;"), kTooManyPages);
  EXPECT_TRUE(h.wait_until([&] { return status_text(h) == kTooManyPages; })) << status_text(h);
  EXPECT_EQ(h.server().hits("/limit/4"), 0);

  // A pop-up of the user's click is refused the same way, and no tab opens for it.
  ASSERT_TRUE(click_chrome(h, "#tabs .tab[data-id='1'] .tab-select"));
  ASSERT_TRUE(h.wait_until([&] { return current_tab(h) == 1 && h.visible(label(1)) && status_text(h) == "Done"; }));
  ASSERT_TRUE(click_page(h, label(1), "#link"));
  EXPECT_TRUE(h.wait_until([&] { return status_text(h) == kTooManyPages; })) << status_text(h);
  EXPECT_EQ(tab_count(h), 4);
  EXPECT_EQ(h.server().hits("/limit/popup"), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(engine_uri(h, label(n)), address(std::to_string(n)));

  // With one page closed, "Try again" opens the fourth.
  ASSERT_TRUE(click_chrome(h, "#tabs .tab[data-id='2'] .tab-select"));
  ASSERT_TRUE(h.wait_until([&] { return current_tab(h) == 2; }));
  ASSERT_TRUE(click_chrome(h, "#tabs .tab.active .tab-close"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 3 && h.app().find(label(2)) == nullptr; }));
  ASSERT_TRUE(click_chrome(h, "#tabs .tab[data-id='4'] .tab-select"));
  ASSERT_TRUE(h.wait_js("!document.getElementById('error').hidden"));
  ASSERT_TRUE(click_chrome(h, "#retry"));
  EXPECT_TRUE(shows_loaded(h, 4, address("4")));
  EXPECT_TRUE(consistent(h));
}

// A page that goes on to the next one by itself, as soon as it has loaded, forty times over;
// the last one has a link.
Response self_navigating(const std::string& path) {
  int n = std::stoi(path.substr(path.rfind('/') + 1));
  std::string body = n < 40 ? "<script>onload = () => setTimeout(() => location.replace('/loop/" + std::to_string(n + 1) +
                                  "'), 0);</script>"
                            : "<a id=link href='/after' style='display:block;width:200px;height:40px'>after</a>";
  return Response{200, "text/html", testing_support::page("Loop " + std::to_string(n), body)};
}

Json stored_history(Harness& h) { return h.eval("return JSON.parse(localStorage.getItem('history')).map(e => e.url);"); }

TEST(Lockups, APageNavigatingItselfAddsOneHistoryEntryUntilTheUserActsAgain) {
  PrivateDisplay display;
  Harness h;
  h.server().route("/loop/", [](const std::string& path, const std::string&) { return self_navigating(path); });
  serve(h, "/after", "After", "<meta http-equiv=refresh content='0;url=/after-refresh'>");
  serve(h, "/after-refresh", "Refreshed", "<p>refreshed");
  // The user's own 1,000 entries, as many as the history keeps, newest first.
  Json own = Json::array();
  for (int n = 0; n < 1000; ++n) own.push_back("https://example.test/own/" + std::to_string(n));
  h.eval("localStorage.setItem('history', " + Json(own.dump()).dump() + ");");
  h.reload_chrome();

  type_address(h, h.server().url("/loop/0"));
  ASSERT_TRUE(shows_loaded(h, 1, h.server().url("/loop/40"), 60s));
  for (int n = 0; n <= 40; ++n) EXPECT_EQ(h.server().hits("/loop/" + std::to_string(n)), 1) << n;
  Json expected = {h.server().url("/loop/1"), h.server().url("/loop/0")};
  for (int n = 0; n < 998; ++n) expected.push_back(own[n]);
  EXPECT_EQ(stored_history(h), expected);

  // The user's click is a load of the user's own, and the redirect after it counts once more.
  ASSERT_TRUE(click_page(h, label(1), "#link"));
  ASSERT_TRUE(shows_loaded(h, 1, h.server().url("/after-refresh")));
  expected = {h.server().url("/after-refresh"), h.server().url("/after"), h.server().url("/loop/1"),
              h.server().url("/loop/0")};
  for (int n = 0; n < 996; ++n) expected.push_back(own[n]);
  EXPECT_EQ(stored_history(h), expected);
  EXPECT_TRUE(consistent(h));
}

// A page that changes its title every millisecond, several times over.
constexpr const char* kTitleStorm = R"html(
  <script>
    let n = 0;
    const storm = setInterval(() => {
      for (let i = 0; i < 5; i++) document.title = "Storm " + (++n);
      if (n >= 500000) clearInterval(storm);
    }, 1);
  </script>)html";

TEST(Lockups, TitleStormLeavesTheTabsCloseButtonAndCtrlWWorking) {
  PrivateDisplay display;
  Harness h;
  serve(h, "/calm", "Calm", "<p>calm");
  serve(h, "/storm", "Storm 0", kTitleStorm);
  type_address(h, h.server().url("/calm"));
  ASSERT_TRUE(shows_loaded(h, 1, h.server().url("/calm")));

  // One way of closing the storm's tab per row; each time the storm is in the current tab.
  struct Row {
    const char* how;
    std::function<::testing::AssertionResult()> close;
  };
  const std::vector<Row> rows = {
      {"close button", [&] { return click_chrome(h, "#tabs .tab.active .tab-close"); }},
      {"Ctrl+W", [&] { return chrome_keys(h, "ctrl+w") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    ASSERT_TRUE(click_chrome(h, "#new-tab"));
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
    int storm = current_tab(h);
    type_address(h, h.server().url("/storm"));
    ASSERT_TRUE(wait_loaded(h, storm, h.server().url("/storm")));
    // The label follows the storm, written into the same elements.
    h.eval(R"js(
      window.__close = document.querySelector("#tabs .tab.active .tab-close");
      window.__relabels = 0;
      new MutationObserver(() => window.__relabels++).observe(document.getElementById("tabs"),
          {subtree: true, childList: true, characterData: true});
    )js");
    ASSERT_TRUE(h.wait_js("window.__relabels > 20 && document.querySelector('#tabs .tab.active span').textContent.startsWith('Storm')"));
    EXPECT_EQ(h.eval("return window.__close.isConnected && window.__close === document.querySelector('#tabs .tab.active .tab-close');"),
              Json(true));
    ASSERT_TRUE(row.close());
    EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == 1 && h.app().find(label(storm)) == nullptr; }));
    EXPECT_EQ(current_tab(h), 1);
  }
  EXPECT_EQ(h.server().hits("/storm"), 2);
  EXPECT_TRUE(consistent(h));
}

// A page with a form that asks before it is left.
constexpr const char* kAsksBeforeLeaving = R"html(
  <div id=area style="width:400px;height:200px">Unsaved words</div>
  <script>addEventListener("mousedown", () => { window.__used = true; });</script>
  <script>onbeforeunload = (event) => { event.preventDefault(); event.returnValue = ""; return "Leave?"; };</script>)html";

GtkDialog* leave_dialog(Harness& h) {
  GtkDialog* found = nullptr;
  h.wait_until([&] {
    auto dialogs = toplevels_of("GtkMessageDialog");
    found = dialogs.empty() ? nullptr : GTK_DIALOG(dialogs[0]);
    return found != nullptr;
  });
  return found;
}

void press(GtkDialog* dialog, const std::string& label) {
  for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (button && gtk_button_get_label(GTK_BUTTON(button)) == label) return gtk_button_clicked(GTK_BUTTON(button));
  }
  ADD_FAILURE() << "no button " << label;
}

TEST(Lockups, StayOnPageEndsTheLoadWithThePageStillThere) {
  PrivateDisplay display;
  Harness h;
  serve(h, "/form", "Form", kAsksBeforeLeaving);
  serve(h, "/elsewhere", "Elsewhere", "<p>elsewhere");
  std::string form = h.server().url("/form"), elsewhere = h.server().url("/elsewhere");
  type_address(h, form);
  ASSERT_TRUE(shows_loaded(h, 1, form));
  ASSERT_TRUE(click_page(h, label(1), "#area"));  // the engine asks only pages the user has used
  ASSERT_TRUE(h.wait_js(label(1), "window.__used"));

  type_address(h, elsewhere);
  GtkDialog* dialog = leave_dialog(h);
  ASSERT_NE(dialog, nullptr);
  press(dialog, "Stay on Page");
  EXPECT_TRUE(chrome_shows(h, form));
  EXPECT_TRUE(h.wait_js("document.getElementById('caption-title').textContent === 'Form - Wanderpane'"));
  EXPECT_EQ(h.eval("return document.querySelector('#tabs .tab.active span').textContent;"), "Form");
  EXPECT_EQ(h.invoke("page_state", {{"id", 1}})["ok"]["loading"], Json(false));
  EXPECT_EQ(h.invoke("page_state", {{"id", 1}})["ok"]["url"], Json(form));
  EXPECT_EQ(h.eval(label(1), "return document.getElementById('area').textContent;"), "Unsaved words");
  EXPECT_EQ(h.server().hits("/elsewhere"), 0);

  // Leaving takes the user on.
  type_address(h, elsewhere);
  dialog = leave_dialog(h);
  ASSERT_NE(dialog, nullptr);
  press(dialog, "Leave Page");
  EXPECT_TRUE(shows_loaded(h, 1, elsewhere));
  EXPECT_EQ(h.server().hits("/elsewhere"), 1);

  // A tab closed while its page asks takes the question with it.
  ASSERT_TRUE(click_chrome(h, "#new-tab"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  type_address(h, form);
  ASSERT_TRUE(shows_loaded(h, 2, form));
  ASSERT_TRUE(click_page(h, label(2), "#area"));
  ASSERT_TRUE(h.wait_js(label(2), "window.__used"));
  type_address(h, elsewhere);
  dialog = leave_dialog(h);
  ASSERT_NE(dialog, nullptr);
  move_aside(GTK_WINDOW(dialog));
  ASSERT_TRUE(chrome_keys(h, "ctrl+w"));
  EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == 1 && toplevels_of("GtkMessageDialog").empty(); }));
  EXPECT_EQ(h.server().hits("/elsewhere"), 1);
  EXPECT_TRUE(consistent(h));
}

}  // namespace
}  // namespace hostile
