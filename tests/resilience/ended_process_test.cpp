// A page whose engine process ends (here: killed with SIGKILL, as a crash or the out-of-memory
// killer would end it) leaves a tab that shows the error page and loads again on request;
// the other tabs keep their pages.
#include "resilience_support.h"

using namespace resilience;

namespace {

// The one engine process that started since `before`.
int new_process(const std::set<int>& before) {
  std::vector<int> started;
  for (int pid : testing_support::engine_web_processes())
    if (!before.count(pid)) started.push_back(pid);
  EXPECT_EQ(started.size(), 1u) << "engine processes that started";
  return started.empty() ? 0 : started.front();
}

}  // namespace

TEST(EndedProcess, AKilledPageLeavesAUsableTabAndTheOtherTabsUntouched) {
  // Without the window's spare page view, each new engine process is the page view's own.
  Harness h([](shell::Config& config) { config.spare_child.enabled = false; });
  serve(h, "/one", "One");
  serve(h, "/two", "Two");
  std::set<int> before = testing_support::engine_web_processes();
  type_address(h, h.server().url("/one"));
  ASSERT_TRUE(wait_page_shown(h, 1, "One"));
  int first = new_process(before);
  ASSERT_TRUE(new_tab(h));
  type_address(h, h.server().url("/two"));
  ASSERT_TRUE(wait_page_shown(h, 2, "Two"));

  // Ended in the background: the shown tab carries on; the ended one shows the error page.
  ASSERT_GT(first, 0) << "kill(0) would end this test's whole process group";
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(h.wait_until([&] { return testing_support::engine_web_processes().count(first) == 0; }));
  select_tab(h, 1);
  ASSERT_TRUE(wait_error_page(h, 1));
  EXPECT_EQ(text_of(h, "#error-detail"), "The page stopped working.");
  EXPECT_EQ(h.eval("return document.getElementById('address').value;"), h.server().url("/one"));
  select_tab(h, 2);
  EXPECT_TRUE(wait_page_shown(h, 2, "Two"));
  EXPECT_EQ(h.eval(label(2), "return document.title;"), "Two");
  select_tab(h, 1);
  ASSERT_TRUE(wait_error_page(h, 1));

  // Each way back gives a working page view, which is ended again for the next way.
  const std::vector<std::pair<std::string, std::string>> ways = {
      {"Try again", "document.getElementById('retry').click();"},
      {"Reload", "document.getElementById('reload').click();"},
      {"F5", "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'F5', bubbles: true, cancelable: true}));"},
  };
  for (const auto& [name, press] : ways) {
    SCOPED_TRACE(name);
    std::set<int> running = testing_support::engine_web_processes();
    h.eval(press);
    ASSERT_TRUE(wait_page_shown(h, 1, "One"));
    EXPECT_EQ(h.eval(label(1), "return document.title;"), "One") << "the page view answers again";
    int restarted = new_process(running);
    ASSERT_GT(restarted, 0);
    ASSERT_EQ(kill(restarted, SIGKILL), 0);
    ASSERT_TRUE(wait_error_page(h, 1));
    EXPECT_EQ(text_of(h, "#error-detail"), "The page stopped working.");
  }
  select_tab(h, 2);
  EXPECT_TRUE(wait_page_shown(h, 2, "Two"));
  EXPECT_EQ(h.eval(label(2), "return document.title;"), "Two");
  EXPECT_EQ(stored_history(h), Json::array({h.server().url("/one"), h.server().url("/two")}));
}
