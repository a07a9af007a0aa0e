// The address field while the user types: it follows the page once the page has the keyboard,
// keeps what the user typed across tab switches, and loads on one Enter; its history arrow and
// its list of suggestions; the keyboard in it at start. Real clicks and real
// key presses on a display of the test's own.
#include "real_input.h"
#include "suggestion_list.h"
#include "window_manager.h"

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

using namespace features;
using testing_support::WindowManager;

namespace {

std::string field_value(Harness& h) { return h.eval("return document.querySelector('#address').value;").get<std::string>(); }

bool wait_field(Harness& h, const std::string& value) {
  return h.wait_js("document.querySelector('#address').value === " + Json(value).dump());
}

// A real click into the address field, then the whole text selected by the keyboard.
::testing::AssertionResult click_address(Harness& h) {
  if (!real_click(h, "#address")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_until([&] { return has_focus(h, "shell"); }) ||
      !h.wait_js("document.hasFocus() && document.activeElement === document.querySelector('#address')"))
    return ::testing::AssertionFailure() << "the address field did not take the keyboard";
  return ::testing::AssertionSuccess();
}

bool type(const std::string& text) { return xdotool("type --delay 5 " + Json(text).dump()); }

// Renames a tab's page from inside it and waits until the tab strip shows the new name: every
// refresh that a page event brings has then run.
::testing::AssertionResult rename_page(Harness& h, int id, const std::string& title) {
  h.eval("page-" + std::to_string(id), "document.title = " + Json(title).dump() + ";");
  if (!h.wait_js("[...document.querySelectorAll('#tabs .tab-select span')].some(s => s.textContent === " +
                 Json(title).dump() + ")"))
    return ::testing::AssertionFailure() << "the tab strip never showed " << title;
  return ::testing::AssertionSuccess();
}

// Where the arrow lies across the window, now and, once a press on it was let go, at that moment.
Json arrow_left(Harness& h) {
  return h.eval("return Math.round(document.querySelector('#address-history').getBoundingClientRect().x);");
}

void note_arrow_at_release(Harness& h) {
  h.eval("window.__arrowAtRelease = null; addEventListener('mouseup', () => { window.__arrowAtRelease ="
         " Math.round(document.querySelector('#address-history').getBoundingClientRect().x); }, {once: true, capture: true});");
}

}  // namespace

// Typing in the field, then a click into the page and a link followed there: the field shows
// the new page's address, and goes on following the page.
TEST(FeaturesAddressFocus, FollowsThePageOnceThePageHasTheKeyboard) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  ASSERT_TRUE(type("half-typed"));
  ASSERT_TRUE(wait_field(h, "half-typed"));

  h.record_events();
  ASSERT_TRUE(click_into_page(h, "next"));
  EXPECT_TRUE(h.wait_until([&] { return h.events("browser:focus") == Json::array({1}); })) << h.events("browser:focus");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'next - Wanderpane'"));
  EXPECT_TRUE(wait_field(h, h.server().url("/next"))) << field_value(h);

  h.eval("page-1", "location = '/third';");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'third - Wanderpane'"));
  EXPECT_TRUE(wait_field(h, h.server().url("/third"))) << field_value(h);
}

// What is typed right after Ctrl+T, or after Ctrl+W closed a tab, stays while other pages
// report titles and the current one changes its own.
TEST(FeaturesAddressFocus, TypingAcrossTabSwitchesStays) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(xdotool("key ctrl+t type --delay 5 typed-at-once"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(wait_field(h, "typed-at-once")) << field_value(h);
  ASSERT_TRUE(rename_page(h, 1, "renamed in the background"));
  EXPECT_EQ(field_value(h), "typed-at-once");
  // A page's new window opens a tab of its own accord.
  ASSERT_TRUE(h.app().emit("shell", "browser:open", Json(h.server().url("/opened")).dump()));
  ASSERT_TRUE(h.wait_until([&] { return tab_labels(h).back() == "opened"; }));
  EXPECT_EQ(field_value(h), "typed-at-once");
  ASSERT_TRUE(h.wait_js("document.activeElement === document.querySelector('#address')"));

  // The first tab, then Ctrl+W there: the page that opened becomes the current tab.
  click(h, "#tabs [data-tab='1']");
  click(h, "#tabs .tab[data-id='2'] .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(xdotool("key ctrl+a ctrl+w type --delay 5 after-closing"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  ASSERT_TRUE(wait_field(h, "after-closing")) << field_value(h);
  ASSERT_TRUE(rename_page(h, 3, "renamed while current"));
  EXPECT_EQ(field_value(h), "after-closing");

  // Escape gives the current address back, and the field follows the tab again.
  ASSERT_TRUE(press(h, "Escape"));
  ASSERT_TRUE(wait_field(h, h.server().url("/opened")));
}

// An address already in the history loads on the first Enter, while the field's list of
// suggestions shows it; the arrow keys put a suggestion in the field for Enter to load.
TEST(FeaturesAddressFocus, OneEnterLoadsWhatTheFieldShows) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/onetwo"), "onetwo - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/three"), "three - Wanderpane"));

  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  ASSERT_TRUE(type(h.server().url("/one")));
  ASSERT_TRUE(wait_field(h, h.server().url("/one")));
  ASSERT_TRUE(h.wait_until(suggestions_shown));
  ASSERT_TRUE(press(h, "Return"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));

  // The addresses that begin with the text, the most visited first; past the last one the
  // typed text comes back.
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  std::string typed = h.server().url("/on");
  ASSERT_TRUE(type(typed));
  ASSERT_TRUE(wait_field(h, typed));
  const std::vector<std::pair<const char*, std::string>> steps = {
      {"Down", h.server().url("/one")},  {"Down", h.server().url("/onetwo")}, {"Down", typed},
      {"Up", h.server().url("/onetwo")}, {"Up", h.server().url("/one")},      {"Down", h.server().url("/onetwo")},
  };
  for (const auto& [key, shown] : steps) {
    ASSERT_TRUE(press(h, key));
    EXPECT_TRUE(wait_field(h, shown)) << key << " gave " << field_value(h);
  }
  ASSERT_TRUE(press(h, "Return"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'onetwo - Wanderpane'"));
}

// One real click on the history arrow opens its menu, whether the keyboard was elsewhere or in
// the field; the arrow stays where the press found it, and the field's Go is never pressed.
TEST(FeaturesAddressFocus, OneClickOnTheHistoryArrowOpensItsMenu) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/two"), "two - Wanderpane"));
  const std::vector<std::string> history = {h.server().url("/two"), h.server().url("/one")};

  for (bool field_focused : {false, true}) {
    SCOPED_TRACE(field_focused ? "the field has the keyboard" : "the keyboard is elsewhere");
    if (field_focused) ASSERT_TRUE(click_address(h));
    else ASSERT_TRUE(h.wait_js("document.activeElement !== document.querySelector('#address')"));
    Json before = arrow_left(h);
    note_arrow_at_release(h);
    ASSERT_TRUE(real_click(h, "#address-history"));
    GtkMenu* menu = wait_menu(h);
    ASSERT_NE(menu, nullptr) << "no menu after one click";
    EXPECT_EQ(labels_of(read_menu(menu)), history);
    ASSERT_TRUE(h.wait_js("window.__arrowAtRelease !== null"));
    EXPECT_EQ(h.eval("return window.__arrowAtRelease;"), before);
    dismiss_menu(h);
    EXPECT_EQ(caption(h), "two - Wanderpane");
    EXPECT_EQ(h.server().hits("/two"), 1);
  }

  // A second round, choosing: the entry loads in the current tab.
  ASSERT_TRUE(real_click(h, "#address-history"));
  ASSERT_NE(wait_menu(h), nullptr);
  ASSERT_TRUE(choose(h, h.server().url("/one")));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));
}

// A new tab, or a click into the field, leaves the list of suggestions closed: it opens once
// the user types, and a click on one of its rows loads that address.
TEST(FeaturesAddressFocus, TheSuggestionsOpenOnlyForTyping) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  // As the user has it: the window active, under a window manager.
  WindowManager manager;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(window_active(h));
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/two"), "two - Wanderpane"));
  // Typed and loaded: the list was open while the user typed.
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  ASSERT_TRUE(type(h.server().url("/t")));
  ASSERT_TRUE(h.wait_until(suggestions_shown));
  ASSERT_TRUE(type("hree"));
  ASSERT_TRUE(press(h, "Return"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'three - Wanderpane'"));
  ASSERT_TRUE(h.wait_until([] { return !suggestions_shown(); }));

  const std::vector<std::pair<std::string, std::function<bool()>>> ways = {
      {"Ctrl+T", [&] { return press(h, "ctrl+t"); }},
      {"the New Tab button", [&] { return real_click(h, "#new-tab"); }},
      {"a click into the field", [&] { return real_click(h, "#address"); }},
  };
  for (const auto& [way, act] : ways) {
    SCOPED_TRACE(way);
    int tabs = tab_count(h);
    ASSERT_TRUE(act());
    ASSERT_TRUE(wait_address_focused(h));
    if (way != "a click into the field") {
      ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == tabs + 1; }));
    }
    EXPECT_TRUE(suggestions_stay_closed(h));
  }

  // The field now holds nothing: typing the start of a remembered address lists it.
  ASSERT_TRUE(type(h.server().url("/o")));
  ASSERT_TRUE(wait_field(h, h.server().url("/o")));
  ASSERT_TRUE(h.wait_until([] { return suggestion_rows() == 1; })) << suggestion_rows();
  ASSERT_TRUE(click_suggestion(h, 0));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));
  EXPECT_TRUE(wait_field(h, h.server().url("/one")));
  EXPECT_TRUE(h.wait_until([] { return !suggestions_shown(); }));
}

namespace {

// The real program on a data folder of its own, as the desktop starts it.
class Program {
 public:
  explicit Program(const std::string& dir) {
    std::vector<std::string> environment;
    gchar** own = g_get_environ();
    for (gchar** entry = own; *entry; ++entry) environment.emplace_back(*entry);
    g_strfreev(own);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      environment.push_back(std::string(name) + "=" + dir + "/" + name);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* argv[] = {VARNELLE_PROGRAM, nullptr};
    started_ = g_spawn_async(nullptr, const_cast<char**>(argv), envp.data(),
                             GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                             testing_support::end_with_parent, nullptr, &pid_, nullptr);
  }
  ~Program() {
    if (!started_ || ended_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The program's window, once the window manager has shown it and given it the keyboard.
  std::string focused_window() {
    if (!started_) return "";
    std::string pid = std::to_string(pid_);
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string mapped = output("xdotool search --onlyvisible --pid " + pid);
      std::string focused = output("xdotool getwindowfocus");
      if (!focused.empty() && mapped.find(focused) != std::string::npos) return focused;
      g_usleep(10 * 1000);
    }
    return "";
  }

  // Closes the window as the window manager's close does; answers whether the program ended.
  bool close(const std::string& window) {
    if (!xdotool_ok("wmctrl -i -c " + window)) return false;
    int status = 0;
    for (int attempt = 0; attempt < 1000 && !ended_; ++attempt) {
      ended_ = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended_) g_usleep(10 * 1000);
    }
    if (ended_) g_spawn_close_pid(pid_);
    return ended_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static std::string output(const std::string& command) {
    gchar* out = nullptr;
    int status = 0;
    if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr)) return "";
    std::string text = out ? out : "";
    g_free(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return g_spawn_check_wait_status(status, nullptr) ? text : "";
  }
  static bool xdotool_ok(const std::string& command) {
    int status = 0;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
  }

  GPid pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

// Pumps this process's loop, where the page server answers, until the path was asked for.
bool wait_hit(testing_support::FixtureServer& server, const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (server.hits(path) == 0 && std::chrono::steady_clock::now() < deadline) {
    g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
  }
  return server.hits(path) > 0;
}

}  // namespace

namespace {

// Two starts on one data folder, the second after the first was closed as the user closes it.
// At each, `type` types the moment the window has the keyboard, before the chrome has finished
// loading, and answers the page that must then load.
void type_at_two_starts(const std::function<std::string(const std::string& host, const std::string& start)>& type) {
  PrivateDisplay display;
  WindowManager manager;
  testing_support::FixtureServer server;
  server.route("/", [](const std::string& path, const std::string&) {
    return testing_support::Response{200, "text/html", testing_support::page(path.substr(1), path)};
  });
  char pattern[] = "/tmp/varnelle-start-keys-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  for (const std::string start : {"first", "second"}) {
    SCOPED_TRACE(start);
    Program program(dir);
    std::string window = program.focused_window();
    ASSERT_FALSE(window.empty()) << "the window never had the keyboard";
    std::string expected = type(server.url("/").substr(std::string("http://").size()), start);
    EXPECT_TRUE(wait_hit(server, expected)) << "what was typed did not load as typed";
    EXPECT_TRUE(program.close(window));
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

// At every start the first tab's address field has the keyboard: an address typed the moment
// the window appears loads.
TEST(FeaturesAddressFocus, TypingAtStartGoesIntoTheAddressField) {
  REQUIRE_XDOTOOL();
  type_at_two_starts([](const std::string& host, const std::string& start) {
    // Without a scheme, as a user types it.
    EXPECT_TRUE(xdotool("type --delay 10 " + host + start + "-start"));
    EXPECT_TRUE(xdotool("key Return"));
    return "/" + start + "-start";
  });
}

// Keys typed before the chrome is live keep their order, whichever way they reach it: the
// characters, then a key that edits, more characters, keys that move the caret, one more
// character and Enter load exactly what a user typing into a live field would.
TEST(FeaturesAddressFocus, KeysTypedAtStartKeepTheirOrder) {
  REQUIRE_XDOTOOL();
  type_at_two_starts([](const std::string& host, const std::string& start) {
    EXPECT_TRUE(xdotool("type --delay 0 " + host + start + "-ab"));
    EXPECT_TRUE(xdotool("key BackSpace"));
    EXPECT_TRUE(xdotool("type --delay 0 Cd"));
    EXPECT_TRUE(xdotool("key Left Left"));
    EXPECT_TRUE(xdotool("type --delay 0 X"));
    EXPECT_TRUE(xdotool("key Return"));
    return "/" + start + "-aXCd";
  });
}
