#include "app/command_frame.h"

#include <asio/awaitable.hpp>

#include <string_view>

#include "app/arguments.h"
#include "app/config.h"
#include "app/desktop_hooks.h"
#include "app/download_command.h"
#include "pages/find.h"
#include "pages/navigation.h"
#include "pages/page_view.h"
#include "pages/permissions.h"

namespace varnelle {
namespace {

using Task = asio::awaitable<Answer>;

void answer(shell::Call& call, const Answer& result) {
  if (result) call.reply->resolve(result.value());
  else call.reply->reject(result.error());
}

// Decoding comes first and refuses the call before anything of the command runs; then the
// caller check; then the command's own steps.
#define VARNELLE_DECODE(var, expr)                         \
  auto var = (expr);                                       \
  if (!var) co_return shell::Failure{var.error()};

Task run_open_page(shell::App& app, shell::Call call) {
  Arguments args(call.name, call.args);
  VARNELLE_DECODE(id, args.tab_id("id"));
  VARNELLE_DECODE(url, args.address("url"));
  if (auto checked = require_shell(*call.caller); !checked) co_return shell::Failure{checked.error()};
  auto answer = co_await open_page(app, call.caller, id.value(), std::move(url.value()));
  co_return answer;
}

Task run_navigate_page(shell::App& app, shell::Call call) {
  Arguments args(call.name, call.args);
  VARNELLE_DECODE(id, args.tab_id("id"));
  VARNELLE_DECODE(action, args.action("action"));
  VARNELLE_DECODE(url, args.optional_address("url"));
  VARNELLE_DECODE(zoom, args.optional_zoom("zoom"));
  if (auto checked = require_shell(*call.caller); !checked) co_return shell::Failure{checked.error()};
  auto answer = co_await navigate_page(app, id.value(), action.value(), std::move(url.value()), zoom.value());
  co_return answer;
}

Task run_page_state(shell::App& app, shell::Call call) {
  Arguments args(call.name, call.args);
  VARNELLE_DECODE(id, args.tab_id("id"));
  if (auto checked = require_shell(*call.caller); !checked) co_return shell::Failure{checked.error()};
  auto answer = co_await page_state(app, id.value());
  co_return answer;
}

Task run_present_page(shell::App& app, shell::Call call) {
  Arguments args(call.name, call.args);
  VARNELLE_DECODE(id, args.optional_tab_id("id"));
  VARNELLE_DECODE(viewport, args.viewport("viewport"));
  if (auto checked = require_shell(*call.caller); !checked) co_return shell::Failure{checked.error()};
  auto answer = co_await present_page(app, id.value(), viewport.value());
  co_return answer;
}

Task run_find_in_page(shell::App& app, shell::Call call) {
  Arguments args(call.name, call.args);
  VARNELLE_DECODE(id, args.tab_id("id"));
  VARNELLE_DECODE(action, args.find_action("action"));
  VARNELLE_DECODE(text, args.optional_text("text"));
  if (auto checked = require_shell(*call.caller); !checked) co_return shell::Failure{checked.error()};
  auto answer = co_await find_in_page(app, id.value(), action.value(), std::move(text.value()));
  co_return answer;
}

#undef VARNELLE_DECODE

// Runs inline on the GUI thread: it only queues the close.
Answer close_page(shell::App& app, const shell::Call& call) {
  auto id = Arguments(call.name, call.args).tab_id("id");
  if (!id) return shell::Failure{id.error()};
  if (auto checked = require_shell(*call.caller); !checked) return shell::Failure{checked.error()};
  auto page = get_page(app, id.value());
  if (!page) return shell::Failure{page.error()};
  if (auto closed = app.close(page.value()); !closed) return shell::Failure{closed.error()};
  return std::string("null");
}

// Runs inline: it only hands over the launches the shell kept.
Answer take_launches(shell::App& app, const shell::Call& call) {
  if (auto checked = require_shell(*call.caller); !checked) return shell::Failure{checked.error()};
  return launches_json(app.take_activations());
}

// Runs inline on the GUI thread: the engine's requests wait there.
Answer run_answer_permission(shell::App& app, const shell::Call& call) {
  Arguments args(call.name, call.args);
  auto id = args.tab_id("id");
  if (!id) return shell::Failure{id.error()};
  auto request = args.request_id("request");
  if (!request) return shell::Failure{request.error()};
  auto allow = args.flag("allow");
  if (!allow) return shell::Failure{allow.error()};
  if (auto checked = require_shell(*call.caller); !checked) return shell::Failure{checked.error()};
  return answer_permission(app, id.value(), request.value(), allow.value());
}

// Runs inline on the GUI thread, where the views' input is recorded.
Answer run_pointer_state(shell::App& app, const shell::Call& call) {
  auto id = Arguments(call.name, call.args).tab_id("id");
  if (!id) return shell::Failure{id.error()};
  if (auto checked = require_shell(*call.caller); !checked) return shell::Failure{checked.error()};
  return pointer_state(app, id.value(), *call.caller);
}

using Command = Task (*)(shell::App&, shell::Call);

Command find_task(std::string_view name) {
  if (name == "open_page") return run_open_page;
  if (name == "navigate_page") return run_navigate_page;
  if (name == "page_state") return run_page_state;
  if (name == "present_page") return run_present_page;
  if (name == "find_in_page") return run_find_in_page;
  return nullptr;
}

}  // namespace

shell::Result<void> require_shell(const shell::WebView& caller) {
  if (caller.label() == kChromeLabel) return {};
  return shell::fail(kControlsOnly);
}

bool dispatch_command(shell::App& app, shell::Call& call) {
  if (call.name == "close_page") {
    answer(call, close_page(app, call));
    return true;
  }
  if (call.name == "take_launches") {
    answer(call, take_launches(app, call));
    return true;
  }
  if (call.name == "download") {
    run_download(app, call);
    return true;
  }
  if (call.name == "answer_permission") {
    answer(call, run_answer_permission(app, call));
    return true;
  }
  if (call.name == "pointer_state") {
    answer(call, run_pointer_state(app, call));
    return true;
  }
  Command task = find_task(call.name);
  if (!task) return false;
  app.spawn([&app, task, call]() -> asio::awaitable<void> {
    Answer result = co_await task(app, call);
    shell::Call done = call;
    answer(done, result);
  });
  return true;
}

}  // namespace varnelle
