// Navigation of page views and their state, as the chrome asks for them.
#include "pages_support.h"

#include "shell/view_record.h"

using namespace pages_testing;

namespace {

// The answer of a command that succeeds and has nothing to return.
const Json kOk = {{"ok", nullptr}};

// Members of `extra` are merged over the id and the action, so a test can also pass members that
// the action has no use for.
Json navigate(Harness& h, int id, const std::string& action, const Json& extra = Json::object()) {
  Json args = {{"id", id}, {"action", action}};
  args.update(extra);
  return h.invoke("navigate_page", args);
}

// A load the server takes and never answers: it stays loading.
Response never_answered() {
  Response response;
  response.never = true;
  return response;
}

Json state(Harness& h, int id) { return h.invoke("page_state", {{"id", id}}); }

// Finds the open print dialog, or null. The type is looked up by name and is 0 until GTK has
// registered it, hence the test of `type` before the instance check. A dialog that is hidden but
// not yet destroyed does not count. The pointer is not owned, so callers look it up anew instead
// of keeping it.
GtkWidget* print_dialog() {
  GType type = g_type_from_name("GtkPrintUnixDialog");
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (type && G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data))) found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

}  // namespace

TEST(PagesNavigation, BackAndForwardAcrossTwoPages) {
  Harness h;
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  // With no history in that direction, both steps still answer ok and leave the page where it is;
  // the pause gives a wrong navigation time to show.
  EXPECT_EQ(navigate(h, 100, "back"), kOk) << "nothing to go back to";
  EXPECT_EQ(navigate(h, 100, "forward"), kOk);
  h.pump(100ms);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/one"));

  ASSERT_EQ(navigate(h, 100, "load", {{"url", h.server().url("/two")}}), kOk);
  ASSERT_TRUE(wait_loaded(h, 100, h.server().url("/two")));
  // Loading a new address adds a history entry, so back becomes possible and forward does not.
  // After the step back the two flags swap.
  EXPECT_EQ(state(h, 100)["ok"], Json({{"canGoBack", true}, {"canGoForward", false}, {"loading", false},
                                       {"url", h.server().url("/two")}}));
  EXPECT_EQ(navigate(h, 100, "back"), kOk);
  ASSERT_TRUE(wait_loaded(h, 100, h.server().url("/one")));
  EXPECT_EQ(state(h, 100)["ok"], Json({{"canGoBack", false}, {"canGoForward", true}, {"loading", false},
                                       {"url", h.server().url("/one")}}));
  // Members that belong to other actions are not even checked: a zoom of 9 would be refused by
  // "zoom" but does not trouble "forward".
  EXPECT_EQ(navigate(h, 100, "forward", {{"url", "ignored"}, {"zoom", 9}}), kOk);
  EXPECT_TRUE(wait_loaded(h, 100, h.server().url("/two")));
}

TEST(PagesNavigation, ReloadFetchesThePageAgain) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_EQ(h.server().hits("/one"), 1);
  EXPECT_EQ(navigate(h, 100, "reload"), kOk);
  // The second hit shows that the reload went to the server and was not answered from a cache.
  EXPECT_TRUE(h.wait_until([&] { return h.server().hits("/one") == 2; }));
  EXPECT_TRUE(wait_loaded(h, 100, h.server().url("/one")));
}

TEST(PagesNavigation, StopEndsASlowLoad) {
  Harness h;
  serve(h, "/one", "One");
  h.server().route("/slow", [](auto&, auto&) { return never_answered(); });
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_EQ(navigate(h, 100, "load", {{"url", h.server().url("/slow")}}), kOk);
  // Once the server has the request, the load is surely under way. It never gets an answer, so
  // only the stop can end it.
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/slow") == 1; }));
  EXPECT_EQ(state(h, 100)["ok"]["loading"], true);
  EXPECT_EQ(navigate(h, 100, "stop"), kOk);
  // The engine reports the end of the load a moment after the stop.
  EXPECT_TRUE(h.wait_until([&] { return !webkit_web_view_is_loading(h.native(label(100))); }));
  EXPECT_EQ(state(h, 100)["ok"]["loading"], false);
  EXPECT_EQ(h.server().hits("/slow"), 1);
  EXPECT_EQ(navigate(h, 100, "stop"), kOk) << "nothing loading";
}

// The range is 0.5 to 2 with both ends allowed. A refused value leaves the engine at the level of
// the row before, so the order of the rows matters: 2.01 is refused and the level stays 2.
TEST(PagesNavigation, ZoomRange) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  WebKitWebView* view = h.native(label(100));
  struct Case {
    Json zoom;
    Json answer;
    double level;  // the engine's zoom level afterwards
  };
  const std::vector<Case> cases = {
      {0.5, kOk, 0.5},
      {0.49, {{"error", "Invalid zoom."}}, 0.5},
      {2, kOk, 2},
      {2.01, {{"error", "Invalid zoom."}}, 2},
      {nullptr, {{"error", "Invalid zoom."}}, 2},
      {1.25, kOk, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom.dump());
    EXPECT_EQ(navigate(h, 100, "zoom", {{"zoom", c.zoom}, {"url", "ftp://ignored/"}}), c.answer);
    // The levels can be compared exactly, since 0.5, 1.25 and 2 have exact binary values.
    EXPECT_TRUE(h.wait_until([&] { return webkit_web_view_get_zoom_level(view) == c.level; }));
  }
  // A missing zoom gets the same answer as a null one, and the level of the last row, 1.25, must
  // survive it for the check after the reload.
  EXPECT_EQ(navigate(h, 100, "zoom"), Json({{"error", "Invalid zoom."}})) << "zoom member missing";
  // The zoom level stays across later loads.
  ASSERT_EQ(navigate(h, 100, "reload"), kOk);
  EXPECT_TRUE(h.wait_until([&] { return h.server().hits("/one") == 2; }));
  EXPECT_TRUE(wait_loaded(h, 100, h.server().url("/one")));
  EXPECT_EQ(webkit_web_view_get_zoom_level(view), 1.25);
}

TEST(PagesNavigation, ClosedTabAndMissingAddress) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  // On an open tab, a zoom of 3 or a load without an address would have errors of their own. Tab
  // 999 was never opened, and this answer must come before those.
  const Json closed = {{"error", "That tab is closed."}};
  // A closed tab is answered before any other argument is looked at.
  EXPECT_EQ(navigate(h, 999, "zoom", {{"zoom", 3}}), closed);
  EXPECT_EQ(navigate(h, 999, "load"), closed);
  EXPECT_EQ(navigate(h, 999, "load", {{"url", "ftp://127.0.0.1/"}}), closed);
  for (const char* action : {"back", "forward", "reload", "stop", "print"}) EXPECT_EQ(navigate(h, 999, action), closed);
  EXPECT_EQ(state(h, 999), closed);

  // An address that is missing and one that is null are treated alike.
  EXPECT_EQ(navigate(h, 100, "load"), Json({{"error", "Missing address."}}));
  EXPECT_EQ(navigate(h, 100, "load", {{"url", nullptr}}), Json({{"error", "Missing address."}}));

  // Once closed, an id answers just like one that was never opened.
  ASSERT_EQ(h.invoke("close_page", {{"id", 100}}), kOk);
  EXPECT_EQ(navigate(h, 100, "reload"), closed);
  EXPECT_EQ(state(h, 100), closed);
}

TEST(PagesNavigation, PrintOpensADialogWithoutBlocking) {
  Harness h;
  serve(h, "/one", "One", "<p>Printed</p>");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  // Should the dialog hold the GUI thread in a loop of its own, this closes it from inside
  // that loop so that the test fails instead of hanging.
  struct Guard {
    int ticks = 0;
    bool forced = false;
  } guard;
  // The timer ticks every 100 ms, so on the 100th tick, after about 10 seconds, it cancels a
  // dialog that is still open. `forced` records that and keeps it from happening twice. The timer
  // holds the address of a local, so it must be removed before the test returns; the checks up to
  // that point are EXPECTs, because a failing ASSERT would return early and leave it running.
  guint timer = g_timeout_add(100, +[](gpointer data) -> gboolean {
    auto* guard = static_cast<Guard*>(data);
    if (++guard->ticks < 100 || guard->forced) return G_SOURCE_CONTINUE;
    if (GtkWidget* dialog = print_dialog()) {
      guard->forced = true;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_CONTINUE;
  }, &guard);

  EXPECT_EQ(navigate(h, 100, "print"), kOk);
  EXPECT_TRUE(h.wait_until([] { return print_dialog() != nullptr; }));
  // The program goes on answering while the dialog is open.
  EXPECT_EQ(state(h, 100)["ok"]["url"], h.server().url("/one"));
  // One question goes to the page host and one to the chrome's script, so both are shown to work
  // while the dialog is up.
  EXPECT_EQ(h.eval("return 6 * 7;"), 42);
  if (GtkWidget* dialog = print_dialog()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(h.wait_until([] { return print_dialog() == nullptr; }));
  g_source_remove(timer);
  EXPECT_FALSE(guard.forced) << "the print dialog blocked the GUI thread";
  // After the dialog is cancelled the page must still be usable, which the second hit on the
  // server shows.
  EXPECT_EQ(navigate(h, 100, "reload"), kOk);
  EXPECT_TRUE(h.wait_until([&] { return h.server().hits("/one") == 2; }));
}

TEST(PagesNavigation, ClosingThePageClosesItsPrintDialog) {
  Harness h;
  serve(h, "/one", "One", "<p>Printed</p>");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  ASSERT_EQ(navigate(h, 100, "print"), kOk);
  ASSERT_TRUE(h.wait_until([] { return print_dialog() != nullptr; }));
  // The page is closed while its dialog is still open, so the dialog has to go with it.
  EXPECT_EQ(h.invoke("close_page", {{"id", 100}}), kOk);
  EXPECT_TRUE(h.wait_until([] { return print_dialog() == nullptr; }));
  // Gives late callbacks of the print operation time to run after the page is gone; the chrome
  // must still answer afterwards.
  h.pump(200ms);
  EXPECT_EQ(h.eval("return 6 * 7;"), 42);
}

TEST(PagesNavigation, StateMembersInOrder) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  // The raw answer is compared as text because comparing parsed Json objects would not show the
  // order of their members.
  EXPECT_EQ(invoke_text(h, "page_state", {{"id", 100}}),
            R"({"canGoBack":false,"canGoForward":false,"loading":false,"url":")" + h.server().url("/one") + "\"}");
}

TEST(PagesNavigation, StateWhileLoading) {
  Harness h;
  h.server().route("/slow", [](auto&, auto&) { return never_answered(); });
  ASSERT_EQ(h.invoke("open_page", {{"id", 100}, {"url", h.server().url("/slow")}}), kOk);
  // Without this wait, the state could be read before the request has reached the server.
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/slow") == 1; }));
  Json answer = state(h, 100)["ok"];
  EXPECT_EQ(answer["loading"], true);
  EXPECT_EQ(answer["canGoBack"], false);
}

TEST(PagesNavigation, StateUrlIsNullOffTheWeb) {
  Harness h;
  serve(h, "/one", "One");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  WebKitWebView* view = h.native(label(100));
  // The page host's own hooks refuse "about:blank"; step around them for this one load.
  gpointer hooks = shell::child_hooks(view);
  ASSERT_NE(hooks, nullptr);
  // The page host's handlers are found by the data pointer they were connected with, so other
  // handlers on the view stay active. The count checked next shows that some were found; with none
  // blocked, the load would be refused.
  guint blocked = g_signal_handlers_block_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, hooks);
  ASSERT_GT(blocked, 0u);
  webkit_web_view_load_uri(view, "about:blank");
  bool blank = h.wait_until([&] { return engine_uri(h, 100) == "about:blank" && !webkit_web_view_is_loading(view); });
  // The handlers are unblocked before the result is asserted, so they are back in place even when
  // the wait failed.
  g_signal_handlers_unblock_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, hooks);
  ASSERT_TRUE(blank);
  // The blank page became a new history entry, so going back is possible, but its address is not a
  // web address and is given as null.
  EXPECT_EQ(invoke_text(h, "page_state", {{"id", 100}}),
            R"({"canGoBack":true,"canGoForward":false,"loading":false,"url":null})");
}

TEST(PagesNavigation, EngineProcessEndCrashesNothing) {
  Harness h;
  serve(h, "/one", "One", "<p id=text>alive</p>");
  ASSERT_TRUE(open_loaded(h, 100, "/one"));
  WebKitWebView* view = h.native(label(100));
  bool terminated = false;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     *static_cast<bool*>(data) = true;
                   }), &terminated);
  // Ends the page's web process on purpose. The view itself lives on in this program, and the
  // commands below are sent to it while the process is gone.
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(h.wait_until([&] { return terminated; }));

  EXPECT_EQ(h.eval("return document.title.length > 0;"), true) << "the chrome lives on";
  Json answer = state(h, 100);
  // Only an answer without an error is asked for here; the values are checked after the reload.
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(navigate(h, 100, "zoom", {{"zoom", 1.5}}), kOk);
  // The counter is connected after the process has ended, so it counts only loads finished from
  // here on. The address is the same before and after the reload, which makes this event the sign
  // that the page was really loaded again.
  int finished = 0;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                   }), &finished);
  // The engine brings the page back from its history entry (and may take it from the cache).
  EXPECT_EQ(navigate(h, 100, "reload"), kOk);
  ASSERT_TRUE(h.wait_until([&] { return finished > 0; }));
  EXPECT_TRUE(wait_loaded(h, 100, h.server().url("/one")));
  // The text is read from the page itself, which needs a running web process. Server hits would
  // prove nothing, as the cache may have supplied the page.
  EXPECT_EQ(h.eval(label(100), "return document.getElementById('text').textContent;"), "alive");
  EXPECT_EQ(state(h, 100)["ok"]["url"], h.server().url("/one"));
  EXPECT_EQ(h.invoke("close_page", {{"id", 100}}), kOk);
}
