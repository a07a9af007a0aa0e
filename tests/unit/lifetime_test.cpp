// The lifetime hooks' rules against a stand-in application: which labels reset_pages closes,
// and which identifiers relay_shortcut relays, with or without a chrome view.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <set>
#include <vector>

#include "app/lifetime.h"

namespace {

struct Emitted {
  std::string label, event, payload;
};

class NoDownloads final : public shell::Downloads {
 public:
  shell::Result<void> cancel(std::uint32_t) override { return shell::fail("none"); }
  void open(std::uint32_t, shell::DesktopDone done) override { done(shell::fail("none")); }
  void reveal(std::uint32_t, shell::DesktopDone done) override { done(shell::fail("none")); }
  void save_as(shell::WebView&, const std::string&) override {}
  void release_waiting(shell::WebView&, bool) override {}
  std::size_t forget_finished() override { return 0; }
};

// Records what the hooks ask of the shell; holds web views that are never attached.
class FakeApp final : public shell::App {
 public:
  explicit FakeApp(std::vector<std::string> labels) {
    for (auto& label : labels) views_[label] = std::make_shared<shell::WebView>(label, gui_);
  }
  ~FakeApp() override { g_main_context_unref(context_); }
  int run() override { return 0; }
  void open_windows() override {}
  bool running() const override { return true; }
  bool handed_over() const override { return false; }
  std::vector<shell::Activation> take_activations() override { return {}; }
  shell::ViewRef find(std::string_view label) const override {
    auto found = views_.find(std::string(label));
    return found == views_.end() ? nullptr : found->second;
  }
  std::map<std::string, shell::ViewRef> views() const override { return views_; }
  shell::Result<void> close(const shell::ViewRef& view) override {
    closed.insert(view->label());
    views_.erase(view->label());
    if (view->label() == fail_close) return shell::fail("refused");
    return {};
  }
  shell::Result<void> emit(std::string_view label, std::string_view event, std::string payload) override {
    emitted.push_back({std::string(label), std::string(event), payload});
    return {};
  }
  shell::Result<void> post(std::function<void()>) override { return shell::fail("no loop"); }
  asio::awaitable<shell::Result<shell::ViewRef>> add_child(std::string, shell::ChildSpec) override {
    co_return shell::fail("no window");
  }
  shell::ViewRef add_popup(const shell::ViewRef&, shell::ChildSpec, std::string& error) override {
    error = "no window";
    return nullptr;
  }
  asio::any_io_executor executor() override { return io_.get_executor(); }
  void spawn(std::function<asio::awaitable<void>()>) override {}
  const shell::Config& config() const override { return config_; }
  GtkMenu* showing_menu() const override { return nullptr; }
  bool listening(std::string_view, std::string_view) const override { return true; }
  shell::Downloads& downloads() override { return downloads_; }

  std::set<std::string> closed;
  std::vector<Emitted> emitted;
  std::string fail_close;

 private:
  // Requests such as focus are queued to a loop that never runs.
  GMainContext* context_ = g_main_context_new();
  std::shared_ptr<shell::GuiQueue> gui_ = std::make_shared<shell::GuiQueue>(context_);
  std::map<std::string, shell::ViewRef> views_;
  asio::io_context io_;
  shell::Config config_;
  NoDownloads downloads_;
};

const std::vector<std::string> kLabels = {"shell", "page", "Page-1", "PAGE-2", "pages", "page-", "page-1",
                                          "page-4294967295", "page-x", "xpage-1"};

}  // namespace

TEST(UnitResetPages, ClosesExactlyTheLabelsThatBeginWithPageDash) {
  FakeApp app(kLabels);
  varnelle::reset_pages(app, *app.find("shell"), shell::LoadPhase::started);
  EXPECT_EQ(app.closed, (std::set<std::string>{"page-", "page-1", "page-4294967295", "page-x"}));
  EXPECT_TRUE(app.emitted.empty());
}

TEST(UnitResetPages, IgnoresOtherViewsAndTheFinishedPhase) {
  FakeApp app(kLabels);
  varnelle::reset_pages(app, *app.find("shell"), shell::LoadPhase::finished);
  for (const char* label : {"page-1", "page", "Shell", "shell "}) {
    shell::WebView caller(label, std::make_shared<shell::GuiQueue>(g_main_context_default()));
    varnelle::reset_pages(app, caller, shell::LoadPhase::started);
  }
  EXPECT_TRUE(app.closed.empty());
}

TEST(UnitResetPages, AFailedCloseDoesNotStopTheOthers) {
  for (const char* failing : {"page-", "page-1", "page-x"}) {
    FakeApp app(kLabels);
    app.fail_close = failing;
    varnelle::reset_pages(app, *app.find("shell"), shell::LoadPhase::started);
    EXPECT_EQ(app.closed.size(), 4u) << failing;
  }
}

TEST(UnitRelayShortcut, RelaysTheSixIdentifiersUnchanged) {
  for (const char* id : {"new-tab", "close-tab", "address", "reopen", "bookmark", "reload"}) {
    FakeApp app({"shell", "page-1"});
    varnelle::relay_shortcut(app, id);
    ASSERT_EQ(app.emitted.size(), 1u) << id;
    EXPECT_EQ(app.emitted[0].label, "shell");
    EXPECT_EQ(app.emitted[0].event, "browser:shortcut");
    EXPECT_EQ(app.emitted[0].payload, "\"" + std::string(id) + "\"");
  }
}

TEST(UnitRelayShortcut, IgnoresEveryOtherIdentifier) {
  FakeApp app({"shell"});
  for (const char* id : {"Reload", "re-load", "reload ", " reload", "new_tab", "NEW-TAB", "shell-menu-1-0", "", "1"})
    varnelle::relay_shortcut(app, id);
  EXPECT_TRUE(app.emitted.empty());
}

TEST(UnitRelayShortcut, EmitsEvenWithoutAChromeView) {
  for (const char* id : {"new-tab", "address"}) {
    FakeApp app({"page-1"});
    varnelle::relay_shortcut(app, id);
    ASSERT_EQ(app.emitted.size(), 1u) << id;
    EXPECT_EQ(app.emitted[0].payload, "\"" + std::string(id) + "\"");
  }
}
