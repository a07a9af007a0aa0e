// The shell's application object. Internal to the shell layer.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <asio/thread_pool.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/access.h"
#include "shell/chrome_picture.h"
#include "shell/app.h"
#include "desktop/instance.h"
#include "shell/download_manager.h"
#include "shell/menus.h"

namespace shell {

// What creating a child web view answered.
struct Created {
  ViewRef view;
  std::string error;
};

class AppImpl final : public App {
 public:
  struct Hooks {
    PageLoadHook page_load;
    MenuActivationHook menu_activated;
    CommandHandler command_handler;
    ActivationHook activated;
    CloseRequestHook close_request;
    DownloadHook download;
  };
  // `instance` is null when this process runs without one; a remote instance opens nothing.
  AppImpl(Config config, Hooks hooks, std::unique_ptr<Instance> instance, std::vector<std::string> arguments);
  ~AppImpl() override;

  int run() override;
  void open_windows() override;
  bool running() const override { return open_windows_ > 0; }
  bool handed_over() const override { return instance_ && instance_->remote(); }
  std::vector<Activation> take_activations() override;

  ViewRef find(std::string_view label) const override;
  std::map<std::string, ViewRef> views() const override;
  Result<void> close(const ViewRef& view) override;
  Result<void> emit(std::string_view label, std::string_view event, std::string payload_json) override;
  Result<void> post(std::function<void()> step) override;
  asio::awaitable<Result<ViewRef>> add_child(std::string window, ChildSpec spec) override;
  ViewRef add_popup(const ViewRef& opener, ChildSpec spec, std::string& error) override;
  asio::any_io_executor executor() override { return pool_.get_executor(); }
  void spawn(std::function<asio::awaitable<void>()> task) override;
  const Config& config() const override { return config_; }
  Downloads& downloads() override { return *downloads_; }
  bool listening(std::string_view label, std::string_view event) const override;
  GtkMenu* showing_menu() const override { return menus_.showing(); }

  // GUI thread only, for the shell's own parts.
  GtkWidget* window_of(const ViewRef& view) const;
  void handle_bridge_message(WebKitWebView* source, JSCValue* message, WebKitScriptMessageReply* reply);
  void remember_press(GdkEventButton* event);
  GdkEvent* last_press() const { return last_press_; }
  void notify_load(WebKitWebView* native, LoadPhase phase);
  Menus& menus() { return menus_; }
  const AccessRules& access() const { return access_; }
  const MenuActivationHook& menu_activated() const { return menu_activated_; }
  const CommandHandler& command_handler() const { return command_handler_; }
  // Answers the new subscription's id.
  int subscribe(const std::string& label, std::string event);
  void unsubscribe(const std::string& label, int id);
  void forget_window(GtkWidget* window);
  // Whether the window is one of the app's own and not yet destroyed.
  bool owns_window(GtkWidget* window) const;
  ViewRef ref_of(WebKitWebView* native) const;
  // A later launch handed over by another process.
  void receive_launch(std::vector<std::string> arguments);
  // The window manager's close request: answers whether to keep the window for now.
  bool request_close(GtkWidget* window);
  // The window has drawn itself for the first time.
  void window_drawn(GtkWidget* window);
  // The engine process of a window's own view ended: the document comes back.
  void recover_document(WebKitWebView* native);

 private:
  bool register_view(const ViewRef& view);
  void open_window(const WindowConfig& window);
  ViewRef create_child(const std::string& window_label, const ChildSpec& spec, std::string& error);
  // Whether another child view stays under the display's limit.
  bool child_fits(std::string& error) const;
  ViewRef register_child(const std::string& label, std::string& error);
  // Connects a new child view to its hooks and its handle.
  void wire_child(WebKitWebView* native, const ViewRef& view, const ChildHooks& hooks);
  // The window's spare child view (see SpareChild), if it carries the same page scripts as the
  // new view asks for and is ready.
  WebKitWebView* take_spare(const std::string& window_label, const ChildSpec& spec);
  // Makes the window a spare a moment later, off the path of what the user waits for now.
  void schedule_spare(const std::string& window_label);
  void schedule_spare(const std::string& window_label, guint delay_ms);
  // The same once the new child `taker` has finished its first load, or the usual moment
  // later if that comes first.
  void schedule_spare_after_load(const std::string& window_label, WebKitWebView* taker);
  void prepare_spare(const std::string& window_label);
  // Makes the spare whose timer waits at the next idle moment instead.
  void hasten_spare(const std::string& window_label);
  void forget_spare(const std::string& window_label);
  std::size_t child_count() const;
  void close_later(GtkWidget* window);
  const WindowConfig* window_config(const std::string& label) const;
  PictureSetup picture_setup(const std::string& window_label) const;

  Config config_;
  PageLoadHook page_load_;
  MenuActivationHook menu_activated_;
  CommandHandler command_handler_;
  ActivationHook activated_;
  CloseRequestHook close_request_;
  std::unique_ptr<Instance> instance_;
  mutable std::mutex activations_mutex_;
  std::vector<Activation> activations_;
  AccessRules access_;
  std::shared_ptr<GuiQueue> gui_;
  asio::thread_pool pool_{4};

  mutable std::mutex registry_mutex_;
  std::map<std::string, ViewRef, std::less<>> registry_;

  // GUI thread only.
  std::map<std::string, GtkWidget*> windows_;   // by label
  std::map<std::string, GtkWidget*> overlays_;  // by window label
  std::map<std::string, WebKitWebView*> spares_;  // by window label, owned by its overlay
  std::map<std::string, guint> spare_timers_;     // by window label
  std::map<std::string, std::map<int, std::string>> subscriptions_;  // label -> id -> event
  std::map<GtkWidget*, guint> close_timers_;  // windows asked to close, and their deadline
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> recoveries_;  // by label
  GdkEvent* last_press_ = nullptr;
  Menus menus_;
  std::unique_ptr<DownloadManager> downloads_;
  int open_windows_ = 0;
  bool launched_blank_ = true;  // this process was started without addresses to open
  int next_subscription_ = 1;
};

}  // namespace shell
