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
#include <vector>

#include "shell/config.h"
#include "shell/session_downloads.h"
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

// One launch of the program with its arguments: this process's own (`initial`), or a later one
// that another process handed over because this one already runs for the same data folder.
struct Activation {
  std::vector<std::string> arguments;
  bool initial = false;
};

using PageLoadHook = std::function<void(App&, WebView&, LoadPhase)>;
using MenuActivationHook = std::function<void(App&, const std::string& item_id)>;
// Returns whether it took the call; a call not taken is refused by the bridge.
using CommandHandler = std::function<bool(App&, Call&)>;
// A later launch arrived: its arguments wait in take_activations(); the window was raised.
using ActivationHook = std::function<void(App&)>;
// The window manager asks to close the window whose own web view this is. True: the
// application closes it itself; the shell closes it anyway if it is still there a moment
// later, or at once on the next request.
using CloseRequestHook = std::function<bool(App&, WebView& window_view)>;

class Builder {
 public:
  explicit Builder(Config config);
  Builder& on_page_load(PageLoadHook hook);
  Builder& on_menu_activated(MenuActivationHook hook);
  Builder& command_handler(CommandHandler handler);
  Builder& on_download(DownloadHook hook);
  // This launch's arguments, handed to the running instance if there is one.
  Builder& arguments(std::vector<std::string> arguments);
  Builder& on_activated(ActivationHook hook);
  Builder& on_close_request(CloseRequestHook hook);
  // The configuration the application will be built from, for changes before build().
  Config& config() { return config_; }
  // Creates the event loop and the bridges. Fails when the display cannot be opened. When
  // another process already runs for this data folder, it takes this launch's arguments and
  // the app answers handed_over().
  Result<std::unique_ptr<App>> build();

 private:
  Config config_;
  PageLoadHook page_load_;
  MenuActivationHook menu_activated_;
  CommandHandler command_handler_;
  std::vector<std::string> arguments_;
  ActivationHook activated_;
  CloseRequestHook close_request_;
  DownloadHook download_;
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
  // Another process runs this application for the same data folder and took this launch;
  // run() then answers 0 at once and opens nothing.
  virtual bool handed_over() const = 0;
  // The launches not taken yet, oldest first: this process's own, then any handed over.
  // Thread-safe.
  virtual std::vector<Activation> take_activations() = 0;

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

  // GUI thread only. Adds a child web view related to `opener` to the opener's window, hidden:
  // it shares the opener's engine process, and the two pages can reach each other (a pop-up
  // and the page that opened it). It loads nothing: the engine loads what the opener's page
  // asked for. Answers null, with `error` set, when it cannot be made.
  virtual ViewRef add_popup(const ViewRef& opener, ChildSpec spec, std::string& error) = 0;

  // The task runtime.
  virtual asio::any_io_executor executor() = 0;
  virtual void spawn(std::function<asio::awaitable<void>()> task) = 0;

  virtual const Config& config() const = 0;
  // GUI thread only: this session's downloads.
  virtual Downloads& downloads() = 0;
  // GUI thread only: the popup menu being shown, if any (for tests and assistive checks).
  virtual GtkMenu* showing_menu() const = 0;
  // GUI thread only: whether a document in that web view listens to the event.
  virtual bool listening(std::string_view label, std::string_view event) const = 0;
};

}  // namespace shell
