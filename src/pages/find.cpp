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

#include "pages/find_count.h"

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

// Where a search of the engine goes from: the top, or the current match onward or back. Each
// is a search of its own, answered with the total in its found-text: the engine's own step
// (search_next) answers 1 there, and counting the matches beside it takes their highlights off.
enum class Step { from_top, onward, back };

// The page's text for counting here: not read yet, on its way, read and countable, or left to
// the engine (see find_count.h).
enum class PageText { unread, reading, plain, odd };

// One page view's search, on the GUI thread, kept on its find controller. Requests run one at
// a time. The engine answers its searches in order and has at most one at a time: a search
// counted here is answered at once, and what it asks of the engine (marking the matches,
// selecting the first) waits for the engine's search before it, the latest one only.
struct Finder {
  WebKitFindController* controller = nullptr;
  shell::ViewRef view;
  std::string text;  // "" while no search is active
  FindResult position;
  bool stale = false;  // a new document since the last step
  Clock::time_point last_step{};
  std::deque<Request> queue;
  // The engine's search under way, if any, and whether the front request waits for its answer.
  bool engine_busy = false;
  bool answers_front = false;
  Step step = Step::from_top;
  std::optional<FindResult> counted;  // what this process answered for it
  // A search counted here meanwhile, for the engine once it is free, and its count.
  std::optional<std::string> next_text;
  FindResult next_counted;
  guint timeout = 0;
  unsigned primary_taken = 0;  // primary_taken_elsewhere at the last step
  WebKitUserStyleSheet* mark = nullptr;  // the current match's style, while a search is active
  PageText page_text = PageText::unread;
  std::string folded;       // the page's text, when plain
  unsigned text_epoch = 0;  // a read begun before the document changed is dropped
};

WebKitWebView* view_of(const Finder& f) { return webkit_find_controller_get_web_view(f.controller); }

WebKitUserContentManager* content_of(const Finder& f) { return webkit_web_view_get_user_content_manager(view_of(f)); }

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

void forget_page_text(Finder& f) {
  ++f.text_epoch;
  f.page_text = PageText::unread;
  std::string().swap(f.folded);
}

void start_front(Finder& f);

FindResult limited(guint count) {
  FindResult result;
  result.more = count > kFindLimit;
  result.matches = result.more ? kFindLimit : count;
  result.current = count > 0 ? 1 : 0;
  return result;
}

void finish_front(Finder& f, Outcome outcome) {
  f.last_step = Clock::now();
  f.primary_taken = primary_taken_elsewhere;
  Request request = std::move(f.queue.front());
  f.queue.pop_front();
  request.answer->try_send(asio::error_code{}, std::move(outcome));
  if (!f.queue.empty()) start_front(f);
}

void after_engine(Finder& f);

gboolean on_unanswered(gpointer data) {
  auto& f = *static_cast<Finder*>(data);
  f.timeout = 0;
  f.engine_busy = false;
  f.stale = true;  // a late answer must not move the count: the next step starts over
  if (f.answers_front) finish_front(f, Outcome{{}, kFindUnanswered});
  after_engine(f);
  return G_SOURCE_REMOVE;
}

void send_to_engine(Finder& f, const std::string& text, guint32 direction, Step step, bool answers_front) {
  f.engine_busy = true;
  f.answers_front = answers_front;
  f.step = step;
  if (answers_front) f.counted.reset();
  webkit_find_controller_search(f.controller, text.c_str(), kOptions | direction, kFindLimit);
  f.timeout = g_timeout_add_seconds(kAnswerSeconds, on_unanswered, &f);
}

void engine_from_top(Finder& f, const std::string& text, bool answers_front) {
  mark_current_match(f);
  // The engine searches from the selection when there is one (its last match, a caret, what
  // the user selected), and from the top of the page when there is none.
  webkit_web_view_evaluate_javascript(view_of(f), kClearSelection, -1, kFindWorld, nullptr, nullptr, nullptr, nullptr);
  send_to_engine(f, text, 0, Step::from_top, answers_front);
}

std::optional<FindResult> count_here(const Finder& f, const std::string& text) {
  if (f.page_text != PageText::plain || !countable(text) || !plain_ascii_collation_here()) return std::nullopt;
  return limited(count_matches(f.folded, text, kFindLimit + 1));
}

// The search is answered from the count made here; the engine's search follows it.
void answer_counted(Finder& f, const FindResult& result) {
  f.position = result;
  finish_front(f, Outcome{result, ""});
}

struct TextRead {
  GWeakRef view;
  unsigned epoch;
};

void on_page_text(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<TextRead*>(data);
  auto* native = static_cast<WebKitWebView*>(g_weak_ref_get(&read->view));
  unsigned epoch = read->epoch;
  g_weak_ref_clear(&read->view);
  delete read;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  auto* f = native ? static_cast<Finder*>(g_object_get_data(G_OBJECT(webkit_web_view_get_find_controller(native)), kFinderKey))
                   : nullptr;
  if (f && f->text_epoch == epoch && f->page_text == PageText::reading) {
    bool plain = value && jsc_value_is_string(value);
    f->page_text = plain ? PageText::plain : PageText::odd;
    if (plain) {
      char* text = jsc_value_to_string(value);
      f->folded = fold_page_text(text);
      g_free(text);
    }
    // The front search still waits for the engine: the count answers it now.
    if (!f->queue.empty() && f->engine_busy && f->answers_front && f->step == Step::from_top &&
        f->queue.front().action == FindAction::search) {
      if (auto counted = count_here(*f, f->queue.front().text)) {
        f->answers_front = false;
        f->counted = counted;
        answer_counted(*f, *counted);
      }
    }
  }
  if (value) g_object_unref(value);
  if (native) g_object_unref(native);
}

void read_page_text(Finder& f) {
  f.page_text = PageText::reading;
  auto* read = new TextRead{{}, f.text_epoch};
  g_weak_ref_init(&read->view, view_of(f));
  webkit_web_view_evaluate_javascript(view_of(f), kPageTextScript, -1, kFindWorld, nullptr, nullptr, on_page_text, read);
}

void search_from_top(Finder& f, const std::string& text) {
  f.text = text;
  f.stale = false;
  if (f.page_text == PageText::unread && countable(text)) read_page_text(f);
  engine_from_top(f, text, true);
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
  bool searching = request.action == FindAction::search && !request.text.empty();
  if (searching) {
    if (auto counted = count_here(f, request.text)) {
      f.text = request.text;
      f.stale = false;
      if (f.engine_busy) {
        f.next_text = request.text;
        f.next_counted = *counted;
      } else {
        f.counted = counted;
        engine_from_top(f, request.text, false);
      }
      return answer_counted(f, *counted);
    }
  }
  if (f.engine_busy) return;  // its answer starts this request
  if (request.action == FindAction::finish || (request.action == FindAction::search && request.text.empty()))
    return end_search(f);
  if (searching) return search_from_top(f, request.text);
  if (f.text.empty()) return finish_front(f, Outcome{});
  // A click in the page moves the selection the engine goes on from, another program taking
  // the primary selection drops it, and a new document has none of the old matches: the
  // position is known again only from the top.
  bool pressed = f.view && f.view->input().last_press > f.last_step;
  bool selection_dropped = f.primary_taken != primary_taken_elsewhere;
  if (f.stale || pressed || selection_dropped) return search_from_top(f, f.text);
  guint32 direction = request.action == FindAction::previous ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0;
  send_to_engine(f, f.text, direction, request.action == FindAction::next ? Step::onward : Step::back, true);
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

// The engine has answered the front request.
void complete_front(Finder& f, bool found, guint count) {
  FindResult& p = f.position;
  FindResult total = limited(found ? count : 0);
  if (f.step == Step::from_top) {
    p = total;
  } else {
    p.current = found && total.matches > 0 ? stepped(p.current, total.matches, total.more, f.step) : 0;
    p.matches = total.matches;
    p.more = total.more;
  }
  finish_front(f, Outcome{p, ""});
}

// The engine has answered a search counted here. The engine's matching is the reference: where
// it counted otherwise (a style change no mutation shows), the page's text is not trusted again
// until the document changes, and the steps go on from the engine's count.
void settle_counted(Finder& f, bool found, guint count) {
  FindResult engine = limited(found ? count : 0);
  if (!f.counted || f.counted->matches != engine.matches || f.counted->more != engine.more) {
    g_debug("find: the engine counted %u matches where the page's text gave %u", engine.matches,
            f.counted ? f.counted->matches : 0);
    f.page_text = PageText::odd;
    std::string().swap(f.folded);
  }
  if (!f.next_text) f.position = engine;  // else a newer search has the position
}

void after_engine(Finder& f) {
  if (f.next_text && !f.engine_busy && !f.text.empty()) {
    std::string text = std::move(*f.next_text);
    f.next_text.reset();
    f.counted = f.next_counted;
    engine_from_top(f, text, false);
  }
  f.next_text.reset();
  if (!f.engine_busy && !f.queue.empty()) start_front(f);
}

void engine_answered(Finder& f, bool found, guint count) {
  if (!f.engine_busy) return;  // an answer nobody waits for
  if (f.timeout) g_source_remove(f.timeout);
  f.timeout = 0;
  f.engine_busy = false;
  if (f.answers_front) {
    f.answers_front = false;
    complete_front(f, found, count);
  } else {
    settle_counted(f, found, count);
  }
  after_engine(f);
}

void on_found_text(WebKitFindController*, guint match_count, gpointer data) {
  engine_answered(*static_cast<Finder*>(data), true, match_count);
}

void on_failed_to_find_text(WebKitFindController*, gpointer data) {
  engine_answered(*static_cast<Finder*>(data), false, 0);
}

Finder* finder_on(gpointer controller) { return static_cast<Finder*>(g_object_get_data(G_OBJECT(controller), kFinderKey)); }

void on_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer controller) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (Finder* f = finder_on(controller)) {
    f->stale = true;
    forget_page_text(*f);
  }
}

void on_page_text_changed(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer controller) {
  if (Finder* f = finder_on(controller)) forget_page_text(*f);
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
  if (Finder* found = finder_on(controller)) return *found;
  watch_the_primary_selection();
  auto* f = new Finder;
  f->controller = controller;
  f->primary_taken = primary_taken_elsewhere;
  f->view = view;
  g_object_set_data_full(G_OBJECT(controller), kFinderKey, f, destroy_finder);
  g_signal_connect(controller, "found-text", G_CALLBACK(on_found_text), f);
  g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(on_failed_to_find_text), f);
  g_signal_connect_object(native, "load-changed", G_CALLBACK(on_page_load), controller, GConnectFlags(0));
  // Only the find world can post to it: the page's own scripts cannot reach the handler.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(native);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kPageTextChanged, kFindWorld);
  std::string changed = std::string("script-message-received::") + kPageTextChanged;
  g_signal_connect_object(content, changed.c_str(), G_CALLBACK(on_page_text_changed), controller, GConnectFlags(0));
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
