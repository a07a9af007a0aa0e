// A web view known to the shell by its label. The handle may be held on any thread; the
// engine's object behind it is touched only on the GUI thread.
#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

#include "shell/gui_queue.h"
#include "shell/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class WebView;
using ViewRef = std::shared_ptr<WebView>;

enum class LoadMoment { committed, finished };

// Hooks of a child web view, called on the GUI thread with the address as the engine gives it.
struct ChildHooks {
  std::function<bool(const std::string& uri)> navigation;  // allow the navigation?
  std::function<void(const std::string& uri)> new_window;  // the window is refused regardless
  std::function<void(WebView&, const std::string& uri, LoadMoment)> load;
  std::function<void(WebView&, const std::string& title)> title;
};

struct ChildSpec {
  std::string label;
  std::string url;          // first address, loaded as soon as the view exists
  std::string init_script;  // runs in the main frame at document start
  double x = 0, y = 0, width = 1, height = 1;
  ChildHooks hooks;
};

class WebView : public std::enable_shared_from_this<WebView> {
 public:
  WebView(std::string label, std::shared_ptr<GuiQueue> gui);
  const std::string& label() const { return label_; }

  // Queued requests; they answer once queued, not once carried out.
  Result<void> show();
  Result<void> hide();
  Result<void> set_bounds(double x, double y, double width, double height);
  Result<void> load(std::string uri);
  Result<void> reload();
  Result<void> print();
  Result<void> set_zoom(double level);
  Result<void> focus();

  // Runs `step` on the GUI thread against the engine's view and awaits its answer through a
  // one-shot channel. A step discarded without running (the view closed first, or the loop
  // ended) answers kChannelClosed.
  template <class T>
  asio::awaitable<Result<T>> run(std::function<T(WebKitWebView*)> step);

  // The current address, or a failure when the view has none.
  asio::awaitable<Result<std::string>> uri();

  // GUI thread only.
  WebKitWebView* native() const { return native_; }
  bool alive() const { return native_ != nullptr; }
  void attach(WebKitWebView* native) { native_ = native; }
  void detach() { native_ = nullptr; }

 private:
  Result<void> request(std::function<void(WebKitWebView*)> step);

  std::string label_;
  std::shared_ptr<GuiQueue> gui_;
  WebKitWebView* native_ = nullptr;  // GUI thread only
};

template <class T>
asio::awaitable<Result<T>> WebView::run(std::function<T(WebKitWebView*)> step) {
  std::function<std::optional<T>()> guarded = [self = shared_from_this(), step = std::move(step)]() -> std::optional<T> {
    if (!self->alive()) return std::nullopt;
    return step(self->native());
  };
  auto answer = co_await await_gui<T>(*gui_, std::move(guarded));
  co_return answer;
}

}  // namespace shell
