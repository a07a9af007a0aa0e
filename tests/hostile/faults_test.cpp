// Faults the program must ride out: a page's engine process ending, servers that never
// answer, break off mid-response or answer with no content, and the program itself being
// killed right after a favorite was added.
#include <gio/gio.h>

#include <string>

#include "breaking_server.h"
#include "two_runs.h"
#include "hostile_support.h"

namespace hostile {
namespace {

void serve(Harness& h, const std::string& path, const std::string& title) {
  h.server().route(path, [title](auto&, auto&) { return Response{200, "text/html", testing_support::page(title, "<p>" + title)}; });
}

// The current tab has settled: not loading, and showing either its page view or the error page.
// Answers "page", "error", or "" when it did not settle in time.
std::string settled(Harness& h, std::chrono::milliseconds timeout) {
  std::string where;
  h.wait_until([&] {
    Json state = h.eval(R"js(
      return {stopDisabled: document.getElementById("stop").disabled,
              error: !document.getElementById("error").hidden,
              status: document.getElementById("status").textContent};
    )js");
    if (!state["stopDisabled"].get<bool>() || state["status"] == Json("Loading…")) return false;
    if (state["error"].get<bool>()) where = "error";
    else if (h.visible(label(1))) where = "page";
    return !where.empty();
  }, timeout);
  return where;
}

TEST(Faults, EndedEngineProcessLeavesTheTabUsableAndReloadBringsThePageBack) {
  Harness h;
  serve(h, "/alive", "Alive");
  type_address(h, h.server().url("/alive"));
  ASSERT_TRUE(wait_loaded(h, 1, h.server().url("/alive")));
  ASSERT_TRUE(h.wait_js(label(1), "document.title === 'Alive'"));

  bool ended = false;
  g_signal_connect(h.native(label(1)), "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) { *static_cast<bool*>(data) = true; }),
                   &ended);
  webkit_web_view_terminate_web_process(h.native(label(1)));
  ASSERT_TRUE(h.wait_until([&] { return ended; }));
  EXPECT_TRUE(consistent(h));

  // The dead view answers no script; once reloaded, a fresh engine process shows the page.
  ASSERT_TRUE(h.wait_js("!document.getElementById('reload').disabled"));
  h.eval("document.getElementById('reload').click();");
  EXPECT_TRUE(h.wait_js(label(1), "document.title === 'Alive' && document.querySelector('p') !== null"));
  EXPECT_EQ(engine_uri(h, label(1)), h.server().url("/alive"));
  EXPECT_EQ(settled(h, 10s), "page");
  EXPECT_TRUE(consistent(h));
}

TEST(Faults, ServerClosingMidResponseEndsOnAPageOrTheErrorPage) {
  Harness h;
  testing_support::BreakingServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 100000\r\n\r\n"
      "<!doctype html><html><head><title>Partial</title></head><body><p>the first part of a long page");
  type_address(h, server.url("/partial"));
  EXPECT_NE(settled(h, 20s), "");
  EXPECT_GE(server.requests(), 1);
  EXPECT_TRUE(consistent(h));
}

TEST(Faults, NoContentAnswerEndsOnAPageOrTheErrorPage) {
  Harness h;
  h.server().route("/empty", [](auto&, auto&) { return Response{204, "text/html", ""}; });
  type_address(h, h.server().url("/empty"));
  EXPECT_NE(settled(h, 20s), "");
  EXPECT_EQ(h.server().hits("/empty"), 1);
  EXPECT_TRUE(consistent(h));
}

// The engine sets no deadline of its own on a request that is accepted and never answered:
// meanwhile such a tab shows "Loading…" with Stop available, and Stop ends it at once.
TEST(Faults, ServerThatNeverAnswersLeavesStopWorking) {
  Harness h;
  h.server().route("/never", [](auto&, auto&) {
    Response never;
    never.never = true;
    return never;
  });
  type_address(h, h.server().url("/never"));
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/never") == 1; }));
  ASSERT_TRUE(h.wait_js("!document.getElementById('stop').disabled"));
  EXPECT_TRUE(consistent(h));
  h.eval("document.getElementById('stop').click();");
  EXPECT_NE(settled(h, 10s), "");
  EXPECT_TRUE(h.wait_until([&] { return !webkit_web_view_is_loading(h.native(label(1))); }));
  EXPECT_TRUE(consistent(h));
}

// Left alone, the chrome gives such a load up after its deadline and shows the error page.
TEST(Faults, ServerThatNeverAnswersEndsOnTheErrorPage) {
  Harness h;
  h.server().route("/never", [](auto&, auto&) {
    Response never;
    never.never = true;
    return never;
  });
  std::string address = h.server().url("/never");
  type_address(h, address);
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/never") == 1; }));
  EXPECT_EQ(settled(h, 45s), "error");
  EXPECT_EQ(h.eval("return document.getElementById('error-detail').textContent;"),
            Json("Check the address " + address + " and your connection."));
  EXPECT_TRUE(consistent(h));
}

// The first run adds a favorite and is killed two seconds later; the next run on the same
// data folder shows it.
TEST(Faults, FavoriteSurvivesTheProgramBeingKilledTwoSecondsLater) {
  testing_support::SharedDataFolder data;
  auto run = testing_support::first_run(
      [](Harness& h, testing_support::FixtureServer&) {
        serve(h, "/keep", "Keep me");
        type_address(h, h.server().url("/keep"));
        if (!wait_loaded(h, 1, h.server().url("/keep")) || !h.wait_js("!document.getElementById('bookmark').disabled") ||
            !h.wait_js("document.getElementById('caption-title').textContent.startsWith('Keep me')"))
          return false;
        h.eval("document.getElementById('bookmark').click();");
        if (!h.wait_js("(localStorage.getItem('favorites') ?? '').includes('Keep me')")) return false;
        h.pump(2s);
        return true;
      },
      testing_support::RunEnd::killed);
  ASSERT_TRUE(run.has_value()) << "the first run could not add the favorite";

  Harness h;
  EXPECT_TRUE(h.wait_js("[...document.querySelectorAll('#favorites-strip button')].some(b => b.textContent === 'Keep me')"))
      << "stored favorites: " << h.eval("return localStorage.getItem('favorites');");
}

}  // namespace
}  // namespace hostile
