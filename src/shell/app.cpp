#include "shell/app_impl.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "fullscreen/fullscreen.h"
#include "shell/injected_script.h"
#include "desktop/buses.h"
#include "desktop/instance.h"
#include "shell/chrome_picture.h"
#include "shell/layout.h"
#include "engine/renderer.h"
#include "engine/sandbox.h"
#include "shell/scheme.h"
#include "shell/view_record.h"
#include "shell/window.h"

namespace shell {

// ---- Builder ---------------------------------------------------------------------------

Builder::Builder(Config config) : config_(std::move(config)) {}

Builder& Builder::on_page_load(PageLoadHook hook) { page_load_ = std::move(hook); return *this; }
Builder& Builder::on_menu_activated(MenuActivationHook hook) { menu_activated_ = std::move(hook); return *this; }
Builder& Builder::command_handler(CommandHandler handler) { command_handler_ = std::move(handler); return *this; }
Builder& Builder::arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); return *this; }
Builder& Builder::on_activated(ActivationHook hook) { activated_ = std::move(hook); return *this; }
Builder& Builder::on_close_request(CloseRequestHook hook) { close_request_ = std::move(hook); return *this; }
Builder& Builder::on_download(DownloadHook hook) { download_ = std::move(hook); return *this; }

namespace {

void read_pictures_ahead(const Config& config) {
  if (config.chrome_picture.folder.empty()) return;
  for (const auto& window : config.windows) read_picture_ahead(picture_file(config.chrome_picture.folder, window.label));
}

}  // namespace

Result<std::unique_ptr<App>> Builder::build() {
  choose_renderer();
  // Bubblewrap's trial and the pictures' reading need no display: they run while GTK opens one.
  if (config_.sandbox_web_processes) start_sandbox_trial();
  read_pictures_ahead(config_);
  start_finding_buses();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  await_buses();
  // The engine keeps the chrome's local storage under the program's name.
  g_set_prgname("varnelle");
  g_set_application_name(config_.product_name.c_str());
  // The app receives later launches through this pointer once it exists; none can arrive
  // before the loop runs.
  auto receiver = std::make_shared<AppImpl*>(nullptr);
  auto instance = std::make_unique<Instance>(current_instance_id(config_.app_id), arguments_,
                                             [receiver](std::vector<std::string> arguments) {
                                               if (*receiver) (*receiver)->receive_launch(std::move(arguments));
                                             });
  AppImpl::Hooks hooks{std::move(page_load_), std::move(menu_activated_), std::move(command_handler_),
                       std::move(activated_), std::move(close_request_), std::move(download_)};
  auto app = std::make_unique<AppImpl>(std::move(config_), std::move(hooks), std::move(instance), std::move(arguments_));
  *receiver = app.get();
  return std::unique_ptr<App>(std::move(app));
}

// ---- AppImpl ---------------------------------------------------------------------------

AppImpl::AppImpl(Config config, Hooks hooks, std::unique_ptr<Instance> instance, std::vector<std::string> arguments)
    : config_(std::move(config)), page_load_(std::move(hooks.page_load)),
      menu_activated_(std::move(hooks.menu_activated)), command_handler_(std::move(hooks.command_handler)),
      activated_(std::move(hooks.activated)), close_request_(std::move(hooks.close_request)),
      instance_(std::move(instance)), access_(AccessRules::resolve(config_)),
      gui_(std::make_shared<GuiQueue>(g_main_context_default())),
      downloads_(std::make_unique<DownloadManager>(*this, std::move(hooks.download),
                                                   [this](WebKitWebView* native) { return ref_of(native); })) {
  launched_blank_ = arguments.empty();
  activations_.push_back({std::move(arguments), true});
  // Before the first web view: the engine reads it when it starts a web process.
  sandbox_web_processes(webkit_web_context_get_default(), config_.sandbox_web_processes);
  register_app_scheme(webkit_web_context_get_default(), config_, [this](WebKitWebView* view) {
    ViewRef ref = ref_of(view);
    return ref && windows_.contains(ref->label());
  });
}

AppImpl::~AppImpl() {
  gui_->stop();
  for (auto [window, timer] : spare_timers_) g_source_remove(timer);
  spare_timers_.clear();
  // A task may be waiting for a step already queued to the loop: keep the loop turning while
  // the pool drains, or joining it would wait forever. Past the deadline the tasks are dropped.
  std::atomic<bool> joined{false};
  std::thread joiner([this, &joined] {
    pool_.join();
    joined = true;
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!joined && std::chrono::steady_clock::now() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!joined) pool_.stop();
  joiner.join();
  // Questions still open end unanswered while the downloads that wait on them are there.
  for (auto& [label, view] : views()) view->permissions().deny_all();
  // Quitting cancels what still downloads and removes its partial files.
  downloads_.reset();
  // A page that changed its full screen a moment ago must not lose its view before the
  // engine is done with the change (see destroy_window); the wait is bounded.
  auto settle_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  auto unsettled = [this] {
    for (auto& [label, window] : windows_)
      if (!window_settled(window)) return true;
    return false;
  };
  while (unsettled() && std::chrono::steady_clock::now() < settle_deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Destroying a window forgets it, which changes windows_.
  auto windows = windows_;
  for (auto& [label, window] : windows) gtk_widget_destroy(window);
  for (auto& [window, timer] : close_timers_) g_source_remove(timer);
  instance_.reset();
  if (last_press_) gdk_event_free(last_press_);
}

int AppImpl::run() {
  if (handed_over()) return 0;
  open_windows();
  if (open_windows_ > 0) gtk_main();
  gui_->stop();
  // A launch from now on starts afresh instead of reaching a program that is ending.
  if (instance_) instance_->release();
  return 0;
}

void AppImpl::open_windows() {
  if (handed_over()) return;
  for (const auto& window : config_.windows) open_window(window);
  // Asked for by the chrome once its document runs, well after this.
  downloads_->take_unfinished_list();
}

std::vector<Activation> AppImpl::take_activations() {
  std::lock_guard lock(activations_mutex_);
  return std::exchange(activations_, {});
}

void AppImpl::receive_launch(std::vector<std::string> arguments) {
  {
    std::lock_guard lock(activations_mutex_);
    activations_.push_back({std::move(arguments), false});
  }
  for (auto& [label, window] : windows_) gtk_window_present(GTK_WINDOW(window));
  if (activated_) activated_(*this);
}

ViewRef AppImpl::find(std::string_view label) const {
  std::lock_guard lock(registry_mutex_);
  auto found = registry_.find(label);
  return found == registry_.end() ? nullptr : found->second;
}

std::map<std::string, ViewRef> AppImpl::views() const {
  std::lock_guard lock(registry_mutex_);
  return {registry_.begin(), registry_.end()};
}

bool AppImpl::register_view(const ViewRef& view) {
  std::lock_guard lock(registry_mutex_);
  return registry_.emplace(view->label(), view).second;
}

ViewRef AppImpl::ref_of(WebKitWebView* native) const {
  if (!native) return nullptr;
  return ref_from(native);
}

Result<void> AppImpl::close(const ViewRef& view) {
  {
    std::lock_guard lock(registry_mutex_);
    auto found = registry_.find(view->label());
    if (found == registry_.end() || found->second != view) return fail("The web view is already closed.");
    registry_.erase(found);
  }
  auto queued = gui_->post([view] {
    if (!view->alive()) return;
    hand_back_focus(GTK_WIDGET(view->native()));
    destroy_child(GTK_WIDGET(view->native()));
  });
  if (!queued) {
    std::lock_guard lock(registry_mutex_);
    registry_.emplace(view->label(), view);
  }
  return queued;
}

Result<void> AppImpl::post(std::function<void()> step) { return gui_->post(std::move(step)); }

namespace {

// Keeps the task's callable alive for as long as the coroutine it started runs.
asio::awaitable<void> run_task(std::function<asio::awaitable<void>()> task) {
  auto running = task();
  co_await std::move(running);
}

}  // namespace

void AppImpl::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(pool_, run_task(std::move(task)), asio::detached);
}

Result<void> AppImpl::emit(std::string_view label, std::string_view event, std::string payload_json) {
  ViewRef target = find(label);
  if (!target) return fail("No web view is labelled " + std::string(label) + ".");
  std::string script = "window[Symbol.for(\"varnelle.dispatch\")]?.(" + nlohmann::json(std::string(event)).dump() + "," +
                       payload_json + ")";
  return gui_->post([this, target, event = std::string(event), script = std::move(script)] {
    if (!target->alive()) return;
    if (listening(target->label(), event))
      webkit_web_view_evaluate_javascript(target->native(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

int AppImpl::subscribe(const std::string& label, std::string event) {
  int id = next_subscription_++;
  subscriptions_[label][id] = std::move(event);
  return id;
}

bool AppImpl::listening(std::string_view label, std::string_view event) const {
  auto found = subscriptions_.find(std::string(label));
  if (found == subscriptions_.end()) return false;
  for (const auto& [id, name] : found->second)
    if (name == event) return true;
  return false;
}

void AppImpl::unsubscribe(const std::string& label, int id) {
  auto found = subscriptions_.find(label);
  if (found != subscriptions_.end()) found->second.erase(id);
}

GtkWidget* AppImpl::window_of(const ViewRef& view) const {
  if (!view || !view->alive()) return nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view->native()));
  return gtk_widget_is_toplevel(toplevel) ? toplevel : nullptr;
}

void AppImpl::remember_press(GdkEventButton* event) {
  if (last_press_) gdk_event_free(last_press_);
  last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
}

void AppImpl::notify_load(WebKitWebView* native, LoadPhase phase) {
  ViewRef view = ref_of(native);
  if (!view) return;
  if (phase == LoadPhase::started) subscriptions_.erase(view->label());  // a new document listens anew
  if (phase == LoadPhase::finished && windows_.contains(view->label())) schedule_spare(view->label());
  if (page_load_) page_load_(*this, *view, phase);
}

}  // namespace shell
