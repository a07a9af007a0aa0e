#include "pages/find.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <array>
#include <deque>
#include <utility>

namespace varnelle {
namespace {

constexpr std::array<std::pair<std::string_view, FindAction>, 4> kNames{{
    {"search", FindAction::search},
    {"next", FindAction::next},
    {"previous", FindAction::previous},
    {"finish", FindAction::finish},
}};

constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// A page whose engine process is gone or swapped never answers; the chrome must not wait for good.
constexpr guint kAnswerSeconds = 8;
constexpr const char* kFinderKey = "varnelle-finder";
// Run in a world of its own, which the page cannot reach into; it clears a caret too, which
// the editing command "Unselect" leaves where a click put it.
constexpr const char* kFindWorld = "varnelle-find";
constexpr const char* kClearSelection = "getSelection().removeAllRanges(); null";
// The current match is the page's selection. While the keyboard is in the find field the
// engine paints it in the inactive selection's colour (pale grey on white, close to the page's
// own colour elsewhere), fainter than the other matches' yellow; a user style sheet outranks
// every rule of the page, its !important ones too. Not opaque, or the engine would lighten it.
constexpr const char* kCurrentMatchStyle =
    "::selection { background-color: rgb(255 140 0 / 0.9) !important; color: #000 !important; }";

using Clock = shell::UserInput::Clock;

// Text selected in another program takes the primary selection, and the engine then drops the
// page's selection, which its next step would have gone on from. Counted for the process.
unsigned primary_taken_elsewhere = 0;

// Our own claims (the engine's, on each match) come from windows of this process.
void on_primary_owner_change(GtkClipboard*, GdkEvent* event, gpointer) {
  GdkWindow* owner = event->owner_change.owner;
  if (owner && gdk_window_get_window_type(owner) == GDK_WINDOW_FOREIGN) ++primary_taken_elsewhere;
}

void watch_the_primary_selection() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_signal_connect(gtk_clipboard_get(GDK_SELECTION_PRIMARY), "owner-change", G_CALLBACK(on_primary_owner_change), nullptr);
}

struct Outcome {
  FindResult result;
  std::string failure;  // set when the page gave no answer
};
using Channel = asio::experimental::concurrent_channel<void(asio::error_code, Outcome)>;

struct Request {
  FindAction action = FindAction::finish;
  std::string text;
  std::shared_ptr<Channel> answer;
};

// Where the front request searches from: the top, or the current match onward or back. Each
// is a search of its own, answered with the total in its found-text: the engine's own step
// (search_next) answers 1 there, and counting the matches beside it takes their highlights off.
enum class Step { from_top, onward, back };

// One page view's search, on the GUI thread, kept on its find controller. Requests run one at
// a time: the engine answers in order, so its signals belong to the front request.
struct Finder {
  WebKitFindController* controller = nullptr;
  shell::ViewRef view;
  std::string text;  // "" while no search is active
  FindResult position;
  bool stale = false;  // a new document since the last step
  Clock::time_point last_step{};
  std::deque<Request> queue;
  Step step = Step::from_top;
  std::optional<bool> found;
  guint found_count = 0;
  guint timeout = 0;
  unsigned primary_taken = 0;  // primary_taken_elsewhere at the last step
  WebKitUserStyleSheet* mark = nullptr;  // the current match's style, while a search is active
};

WebKitUserContentManager* content_of(const Finder& f) {
  return webkit_web_view_get_user_content_manager(webkit_find_controller_get_web_view(f.controller));
}

void mark_current_match(Finder& f) {
  if (f.mark) return;
  f.mark = webkit_user_style_sheet_new(kCurrentMatchStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content_of(f), f.mark);
}

void unmark_current_match(Finder& f) {
  if (!f.mark) return;
  webkit_user_content_manager_remove_style_sheet(content_of(f), f.mark);
  webkit_user_style_sheet_unref(std::exchange(f.mark, nullptr));
}

void start_front(Finder& f);

unsigned limited(guint count, bool& more) {
  more = count > kFindLimit;
  return more ? kFindLimit : count;
}

void finish_front(Finder& f, Outcome outcome) {
  if (f.timeout) g_source_remove(f.timeout);
  f.timeout = 0;
  f.found.reset();
  f.last_step = Clock::now();
  f.primary_taken = primary_taken_elsewhere;
  Request request = std::move(f.queue.front());
  f.queue.pop_front();
  request.answer->try_send(asio::error_code{}, std::move(outcome));
  if (!f.queue.empty()) start_front(f);
}

gboolean on_unanswered(gpointer data) {
  auto& f = *static_cast<Finder*>(data);
  f.timeout = 0;
  f.stale = true;  // a late answer must not move the count: the next step starts over
  finish_front(f, Outcome{{}, kFindUnanswered});
  return G_SOURCE_REMOVE;
}

void send_to_engine(Finder& f, Step step) {
  f.step = step;
  f.timeout = g_timeout_add_seconds(kAnswerSeconds, on_unanswered, &f);
}

void search_from_top(Finder& f, const std::string& text) {
  f.text = text;
  f.stale = false;
  mark_current_match(f);
  // The engine searches from the selection when there is one (its last match, a caret, what
  // the user selected), and from the top of the page when there is none.
  webkit_web_view_evaluate_javascript(webkit_find_controller_get_web_view(f.controller), kClearSelection, -1,
                                      kFindWorld, nullptr, nullptr, nullptr, nullptr);
  webkit_find_controller_search(f.controller, text.c_str(), kOptions, kFindLimit);
  send_to_engine(f, Step::from_top);
}

void end_search(Finder& f) {
  f.text.clear();
  f.position = {};
  webkit_find_controller_search_finish(f.controller);
  unmark_current_match(f);
  finish_front(f, Outcome{});
}

void start_front(Finder& f) {
  Request& request = f.queue.front();
  if (request.action == FindAction::finish || (request.action == FindAction::search && request.text.empty()))
    return end_search(f);
  if (request.action == FindAction::search) return search_from_top(f, request.text);
  if (f.text.empty()) return finish_front(f, Outcome{});
  // A click in the page moves the selection the engine goes on from, another program taking
  // the primary selection drops it, and a new document has none of the old matches: the
  // position is known again only from the top.
  bool pressed = f.view && f.view->input().last_press > f.last_step;
  bool selection_dropped = f.primary_taken != primary_taken_elsewhere;
  if (f.stale || pressed || selection_dropped) return search_from_top(f, f.text);
  guint32 direction = request.action == FindAction::previous ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0;
  webkit_find_controller_search(f.controller, f.text.c_str(), kOptions | direction, kFindLimit);
  send_to_engine(f, request.action == FindAction::next ? Step::onward : Step::back);
}

// The position after a step onward or back among `total` matches, wrapping. Past the limit
// the wrap cannot be seen, so the position is known only away from both ends.
unsigned stepped(unsigned at, unsigned total, bool more, Step step) {
  bool onward = step == Step::onward;
  if (more) return onward ? (at != 0 && at < kFindLimit ? at + 1 : 0) : (at > 1 ? at - 1 : 0);
  if (at == 0) return onward ? 1 : total;  // no selection: the engine starts at an end
  at = std::min(at, total);
  if (onward) return at % total + 1;
  return at == 1 ? total : at - 1;
}

// The engine has answered the front request (f.found is set).
void complete_front(Finder& f) {
  FindResult& p = f.position;
  if (f.step == Step::from_top) {
    p.matches = limited(*f.found ? f.found_count : 0, p.more);
    p.current = *f.found ? 1 : 0;
  } else {
    bool more = false;
    unsigned total = limited(f.found_count, more);
    p.current = *f.found && total > 0 ? stepped(p.current, total, more, f.step) : 0;
    p.matches = total;
    p.more = more;
  }
  finish_front(f, Outcome{p, ""});
}

void on_found_text(WebKitFindController*, guint match_count, gpointer data) {
  auto& f = *static_cast<Finder*>(data);
  if (f.queue.empty() || f.found || !f.timeout) return;  // an answer nobody waits for
  f.found = true;
  f.found_count = match_count;
  complete_front(f);
}

void on_failed_to_find_text(WebKitFindController*, gpointer data) {
  auto& f = *static_cast<Finder*>(data);
  if (f.queue.empty() || f.found || !f.timeout) return;
  f.found = false;
  f.found_count = 0;
  complete_front(f);
}

void on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer controller) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto* f = static_cast<Finder*>(g_object_get_data(G_OBJECT(controller), kFinderKey))) f->stale = true;
}

// Goes with the view: requests still waiting are answered by the closed channel.
void destroy_finder(gpointer data) {
  auto* f = static_cast<Finder*>(data);
  if (f->timeout) g_source_remove(f->timeout);
  for (Request& request : f->queue) request.answer->close();
  if (f->mark) webkit_user_style_sheet_unref(f->mark);  // the view and its content go together
  delete f;
}

Finder& finder_of(WebKitWebView* native, const shell::ViewRef& view) {
  WebKitFindController* controller = webkit_web_view_get_find_controller(native);
  if (auto* found = static_cast<Finder*>(g_object_get_data(G_OBJECT(controller), kFinderKey))) return *found;
  watch_the_primary_selection();
  auto* f = new Finder;
  f->controller = controller;
  f->primary_taken = primary_taken_elsewhere;
  f->view = view;
  g_object_set_data_full(G_OBJECT(controller), kFinderKey, f, destroy_finder);
  g_signal_connect(controller, "found-text", G_CALLBACK(on_found_text), f);
  g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(on_failed_to_find_text), f);
  g_signal_connect_object(native, "load-changed", G_CALLBACK(on_page_load), controller, GConnectFlags(0));
  return *f;
}

void queue_request(WebKitWebView* native, const shell::ViewRef& view, Request request) {
  Finder& f = finder_of(native, view);
  f.queue.push_back(std::move(request));
  if (f.queue.size() == 1) start_front(f);
}

}  // namespace

std::optional<FindAction> find_action_from_name(std::string_view name) {
  for (const auto& [text, action] : kNames)
    if (text == name) return action;
  return std::nullopt;
}

std::string find_result_json(const FindResult& result) {
  nlohmann::ordered_json value;
  value["matches"] = result.matches;
  value["current"] = result.current;
  value["more"] = result.more;
  return value.dump();
}

asio::awaitable<Answer> find_in_page(shell::App& app, TabId id, FindAction action, std::string text) {
  auto page = get_page(app, id);
  if (!page) co_return shell::Failure{page.error()};
  shell::ViewRef view = page.value();
  auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
  auto request = std::make_shared<Request>(Request{action, std::move(text), channel});
  std::function<bool(WebKitWebView*)> start = [view, request](WebKitWebView* native) {
    queue_request(native, view, std::move(*request));
    return true;
  };
  auto started = co_await view->run<bool>(std::move(start));
  if (!started) co_return shell::fail(kTabClosed);
  auto [error, outcome] = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return shell::fail(kTabClosed);
  if (!outcome.failure.empty()) co_return shell::fail(outcome.failure);
  co_return find_result_json(outcome.result);
}

}  // namespace varnelle
