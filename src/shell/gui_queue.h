// Requests queued to the GUI thread's main context.
#pragma once

#include <glib.h>

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "shell/result.h"

namespace shell {

class GuiQueue {
 public:
  explicit GuiQueue(GMainContext* context);

  // Queues `step` to run on the GUI thread, always later, never inline. `dropped` runs on
  // the GUI thread instead when the step is discarded without running (loop shut down).
  Result<void> post(std::function<void()> step, std::function<void()> dropped = {});

  // After this, post() fails: the event loop has ended.
  void stop() { accepting_ = false; }

 private:
  GMainContext* context_;
  std::atomic<bool> accepting_{true};
};

inline constexpr const char* kChannelClosed = "channel closed";

// Runs `step` on the GUI thread and awaits its answer through a one-shot channel. A step
// that answers nothing (returns std::nullopt) or is discarded unrun answers kChannelClosed.
template <class T>
asio::awaitable<Result<T>> await_gui(GuiQueue& gui, std::function<std::optional<T>()> step) {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, T)>;
  auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
  auto queued = gui.post(
      [channel, step = std::move(step)] {
        if (auto answer = step()) {
          channel->try_send(asio::error_code{}, std::move(*answer));
        } else {
          channel->close();
        }
      },
      [channel] { channel->close(); });
  if (!queued) co_return Failure{queued.error()};
  auto [error, value] =
      co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return fail(kChannelClosed);
  co_return std::move(value);
}

}  // namespace shell
