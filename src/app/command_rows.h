// How a row of the command table is written: the command's name, where it runs, its runner
// and its arguments, each with the type that decodes it, in decoding order. The frame is the
// same for every row: decode the arguments (the first refusal ends the call), check the
// caller, then run the command with the decoded values and answer.
//
// A runner takes the application and the decoded values, or the application, the call and
// the decoded values when it needs the caller or answers later itself.
#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/arguments.h"
#include "app/command_frame.h"
#include "pages/page_view.h"

namespace varnelle {

using CommandTask = asio::awaitable<Answer>;

namespace frame {

void answer(shell::Call& call, const Answer& result);

template <class... T>
using Wanted = std::tuple<Argument<T>...>;

template <class... T>
shell::Result<std::tuple<T...>> decode(const shell::Call& call, const Wanted<T...>& wanted) {
  Arguments args(call.name, call.args);
  std::optional<shell::Failure> refused;
  auto read = [&]<class U>(const Argument<U>& argument) -> std::optional<U> {
    if (refused) return std::nullopt;
    auto value = (args.*argument.read)(argument.name);
    if (value) return std::move(value.value());
    refused = shell::Failure{value.error()};
    return std::nullopt;
  };
  // A braced list reads the arguments in their order.
  auto values = std::apply([&](const auto&... argument) { return std::tuple<std::optional<T>...>{read(argument)...}; },
                           wanted);
  if (refused) return *refused;
  return std::apply([](auto&... value) { return std::tuple<T...>{std::move(*value)...}; }, values);
}

// Decoding comes first and refuses the call before anything of the command runs; then the
// caller check.
template <class... T>
shell::Result<std::tuple<T...>> admit(const shell::Call& call, const Wanted<T...>& wanted) {
  auto decoded = decode(call, wanted);
  if (!decoded) return decoded;
  if (auto checked = require_shell(*call.caller); !checked) return shell::Failure{checked.error()};
  return decoded;
}

template <class Run, class... T>
decltype(auto) run(const Run& runner, shell::App& app, const shell::Call& call, std::tuple<T...>& values) {
  return std::apply(
      [&](T&... value) {
        if constexpr (std::is_invocable_v<const Run&, shell::App&, const shell::Call&, T...>)
          return runner(app, call, std::move(value)...);
        else
          return runner(app, std::move(value)...);
      },
      values);
}

template <class... T>
std::vector<std::string_view> names(const Wanted<T...>& wanted) {
  return std::apply([](const auto&... argument) { return std::vector<std::string_view>{argument.name...}; }, wanted);
}

template <class Run, class... T>
CommandTask admitted_task(shell::App& app, const shell::Call& call, const Run& runner, const Wanted<T...>& wanted) {
  auto admitted = admit(call, wanted);
  if (!admitted) co_return shell::Failure{admitted.error()};
  auto work = run(runner, app, call, admitted.value());
  Answer result = co_await std::move(work);
  co_return result;
}

// The call, the runner and the arguments live in this coroutine's frame until it answers.
template <class Run, class... T>
asio::awaitable<void> answered_task(shell::App& app, shell::Call call, Run runner, Wanted<T...> wanted) {
  auto work = admitted_task(app, call, runner, wanted);
  Answer result = co_await std::move(work);
  answer(call, result);
}

template <class... T>
Command row(std::string_view name, Runs runs, const Wanted<T...>& wanted,
            std::function<void(shell::App&, shell::Call&)> start) {
  auto decode_only = [wanted](const shell::Call& call) -> shell::Result<void> {
    auto decoded = decode(call, wanted);
    if (!decoded) return shell::Failure{decoded.error()};
    return {};
  };
  return Command{name, runs, names(wanted), std::move(decode_only), std::move(start)};
}

}  // namespace frame

// A command that runs as a task: its runner answers a CommandTask.
template <class Run, class... T>
Command task(std::string_view name, Run runner, Argument<T>... arguments) {
  frame::Wanted<T...> wanted{arguments...};
  return frame::row(name, Runs::task, wanted, [runner, wanted](shell::App& app, shell::Call& call) {
    app.spawn([&app, call, runner, wanted] { return frame::answered_task(app, call, runner, wanted); });
  });
}

// A command that runs inside the bridge's handler on the GUI thread. A runner that answers an
// Answer is answered at once; one that answers nothing answers the call itself, perhaps later.
template <class Run, class... T>
Command on_gui_thread(std::string_view name, Run runner, Argument<T>... arguments) {
  frame::Wanted<T...> wanted{arguments...};
  return frame::row(name, Runs::gui_thread, wanted, [runner, wanted](shell::App& app, shell::Call& call) {
    auto admitted = frame::admit(call, wanted);
    if (!admitted) return frame::answer(call, shell::Failure{admitted.error()});
    using Result = decltype(frame::run(runner, app, call, admitted.value()));
    if constexpr (std::is_void_v<Result>) frame::run(runner, app, call, admitted.value());
    else frame::answer(call, frame::run(runner, app, call, admitted.value()));
  });
}

}  // namespace varnelle
