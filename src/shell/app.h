// The web-view application shell: one GTK event loop, windows with web views, a registry of
// web views by label, a command bridge and an event bridge, popup menus, and an async task
// runtime on which commands run. It knows nothing of tabs or of any command by name.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/config.h"
#include "shell/result.h"
#include "shell/web_view.h"

typedef struct _GtkMenu GtkMenu;

namespace shell {

class App;

enum class LoadPhase { started, finished };

// One call of the chrome's command bridge that the access rules let through.
struct Call {
  std::string name;
  nlohmann::json args;  // always an object
  ViewRef caller;
  // Answers the call; safe from any thread; the first answer wins. An unanswered call is
  // answered with a failure when the last copy goes away.
  std::shared_ptr<class Reply> reply;
};

class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string message) = 0;
};

using PageLoadHook = std::function<void(App&, WebView&, LoadPhase)>;
using MenuActivationHook = std::function<void(App&, const std::string& item_id)>;
// Returns whether it took the call; a call not taken is refused by the bridge.
using CommandHandler = std::function<bool(App&, Call&)>;

class Builder {
 public:
  explicit Builder(Config config);
  Builder& on_page_load(PageLoadHook hook);
  Builder& on_menu_activated(MenuActivationHook hook);
  Builder& command_handler(CommandHandler handler);
  // The configuration the application will be built from, for changes before build().
  Config& config() { return config_; }
  // Creates the event loop and the bridges. Fails when the display cannot be opened.
  Result<std::unique_ptr<App>> build();

 private:
  Config config_;
  PageLoadHook page_load_;
  MenuActivationHook menu_activated_;
  CommandHandler command_handler_;
};

class App {
 public:
  virtual ~App() = default;

  // Opens the configured windows, runs the event loop until the last window is gone, and
  // answers the process exit status.
  virtual int run() = 0;
  // Opens the configured windows without running the loop (tests pump it themselves).
  virtual void open_windows() = 0;
  virtual bool running() const = 0;

  // Registry. Thread-safe. A web view leaves it the moment its close is queued.
  virtual ViewRef find(std::string_view label) const = 0;
  virtual std::map<std::string, ViewRef> views() const = 0;
  virtual Result<void> close(const ViewRef& view) = 0;

  // Sends an event with a payload (JSON text) to the web views with this label. Thread-safe.
  virtual Result<void> emit(std::string_view label, std::string_view event, std::string payload_json) = 0;

  // Queues a step to the GUI thread. Thread-safe; fails once the event loop has ended.
  virtual Result<void> post(std::function<void()> step) = 0;

  // Adds a child web view to the window labelled `window`, and waits until it exists.
  virtual asio::awaitable<Result<ViewRef>> add_child(std::string window, ChildSpec spec) = 0;

  // The task runtime.
  virtual asio::any_io_executor executor() = 0;
  virtual void spawn(std::function<asio::awaitable<void>()> task) = 0;

  virtual const Config& config() const = 0;
  // GUI thread only: the popup menu being shown, if any (for tests and assistive checks).
  virtual GtkMenu* showing_menu() const = 0;
  // GUI thread only: whether a document in that web view listens to the event.
  virtual bool listening(std::string_view label, std::string_view event) const = 0;
};

}  // namespace shell
