// Who may call what: the bridge's access rules, the caller check of every command, exact
// command names, and close_page.
#include "support.h"

#include "app/command_frame.h"

using namespace foundation;
using testing_support::Response;

namespace {

// Compared whole against the recorded error. Equality shows that the caller check refused the
// call; inequality shows that some other check answered first.
constexpr const char* kControlsOnly = "This command is available to browser controls only.";

// Void because the ASSERT macros return from the function they stand in. A test that needs the
// page calls this first: it returns once the page's own document is up, not merely once
// `open_page` has answered.
void open_loopback_page(Harness& h, std::uint32_t id) {
  std::string path = "/page" + std::to_string(id);
  // The path carries the id, so the server's hit count for "/page101" belongs to page 101 alone.
  h.server().route(path, [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Loopback")}; });
  ASSERT_EQ(h.invoke("open_page", {{"id", id}, {"url", h.server().url(path)}}), Json({{"ok", nullptr}}));
  std::string label = "page-" + std::to_string(id);
  // `native` is tested first because the view may not exist yet. Not loading is also true of a
  // view whose load has yet to begin, so the title check that follows is what proves this document
  // arrived.
  ASSERT_TRUE(h.wait_until([&] { return h.native(label) && !webkit_web_view_is_loading(h.native(label)); }));
  ASSERT_TRUE(h.wait_js(label, "document.readyState === 'complete' && document.title === 'Loopback'"));
}

// What one direct call led to. `taken` is the handler's own return value and says that the name
// was a command, not that the call succeeded: a refused caller still gets `taken` true.
struct Dispatched {
  Json answer;
  bool taken = false;
  bool answered_at_once = false;  // before the handler returned
};

// Sends a call straight to the command handler, as if the bridge had let it through.
Dispatched dispatch(Harness& h, const std::string& name, const Json& args, shell::ViewRef caller) {
  std::shared_ptr<RecordingReply> reply;
  // `make_call` sets `reply` to the recorder of this call's answer, so `reply` may be used from
  // here on.
  shell::Call call = make_call(name, args, std::move(caller), reply);
  Dispatched dispatched;
  dispatched.taken = varnelle::dispatch_command(h.app(), call);
  // Read before the wait below, which pumps until an answer comes and would make a late answer
  // look like an immediate one.
  dispatched.answered_at_once = reply->answered();
  // Gives up the call's own hold on the reply; the local `reply` keeps the recorder alive for the
  // wait and the read.
  call.reply.reset();
  h.wait_until([&] { return reply->answered(); }, 5s);
  dispatched.answer = reply->answer();
  return dispatched;
}

// Calls that would each change something, or answer otherwise, if their caller were let
// through: at least one of every command of the table.
std::vector<std::pair<std::string, Json>> calls_of_every_command(Harness& h) {
  // No route is set for this path and both `open_page` and the "load" call use it, so a single hit
  // on it betrays either of them getting through.
  std::string elsewhere = h.server().url("/elsewhere");
  // The arguments must decode, since decoding comes before the caller check: a malformed entry
  // would earn an argument error instead of the refusal the test compares with. Page 101 is open
  // when these are sent and page 102 is not, so closing the one or opening the other would show.
  return {
      {"close_page", {{"id", 101}}},
      {"open_page", {{"id", 102}, {"url", elsewhere}}},
      {"navigate_page", {{"id", 101}, {"action", "load"}, {"url", elsewhere}}},
      {"navigate_page", {{"id", 101}, {"action", "reload"}, {"url", nullptr}}},
      {"page_state", {{"id", 101}}},
      {"present_page", {{"id", 101}, {"viewport", {{"x", 0}, {"y", 0}, {"width", 50}, {"height", 50}}}}},
      {"download", {{"id", 1}, {"action", "show"}}},
      {"find_in_page", {{"id", 101}, {"action", "search"}, {"text", "Loopback"}}},
      {"answer_permission", {{"id", 101}, {"request", 1}, {"allow", true}}},
      {"pointer_state", {{"id", 101}}},
      {"take_launches", Json::object()},
      {"record_normal_end", Json::object()},
      {"take_normal_end", Json::object()},
      {"favorites_file", {{"action", "export"}, {"text", "<!DOCTYPE NETSCAPE-Bookmark-file-1>"}}},
      {"suggestions", {{"list", nullptr}}},
      {"delete_browsing_data", {{"cookies", true}, {"cache", true}, {"downloads", true}}},
  };
}

}  // namespace

TEST(FoundationAccess, PageViewSeesNoBridge) {
  Harness h;
  open_loopback_page(h, 101);
  // `typeof` turns a missing object into the string "undefined", which survives the trip through
  // JSON. The last element lists the window's own property names containing "varnelle" in any
  // case, so a bridge left under a slightly different name fails too.
  Json seen = h.eval("page-101", R"js(
    return [typeof window.__varnelle, typeof (window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.varnelle), typeof window[Symbol.for('varnelle.dispatch')],
            Object.getOwnPropertyNames(window).filter(n => n.toLowerCase().includes('varnelle'))];
  )js");
  EXPECT_EQ(seen, Json::array({"undefined", "undefined", "undefined", Json::array()}));
  // The chrome itself does see it.
  EXPECT_EQ(h.eval("return [typeof window.__varnelle, typeof window.webkit.messageHandlers.varnelle];"),
            Json::array({"object", "object"}));
}

TEST(FoundationAccess, RequireShellAcceptsOnlyTheExactLabel) {
  Harness h;
  auto gui = std::make_shared<shell::GuiQueue>(g_main_context_default());
  // Near misses of "shell": other case, space before or after, a letter short, a trailing newline,
  // a page's label, and the empty label. A check that trimmed, folded case or compared a prefix
  // would accept one of them.
  for (const char* label : {"Shell", "shell ", " shell", "SHELL", "shel", "shell\n", "page-1", ""}) {
    shell::WebView caller(label, gui);
    auto checked = varnelle::require_shell(caller);
    ASSERT_FALSE(checked) << label;
    EXPECT_EQ(checked.error(), kControlsOnly) << label;
  }
  // The counterpart: without it, a check that refused everybody would pass this test.
  EXPECT_TRUE(varnelle::require_shell(*h.app().find("shell")));
}

TEST(FoundationAccess, CommandsRefuseEveryOtherCallerAndChangeNothing) {
  Harness h;
  open_loopback_page(h, 101);
  auto gui = std::make_shared<shell::GuiQueue>(g_main_context_default());
  // One real page view and two views made here whose labels nearly match. The first is also the
  // page that the calls for id 101 would act on.
  std::vector<shell::ViewRef> callers = {h.app().find("page-101"), std::make_shared<shell::WebView>("Shell", gui),
                                         std::make_shared<shell::WebView>("shell ", gui)};
  const auto calls = calls_of_every_command(h);
  // The loop below picks calls by comparing names with the table, so a misspelt name would simply
  // never be sent. This makes it fail instead.
  for (const auto& [name, args] : calls) ASSERT_NE(varnelle::find_command(name), nullptr) << name << " is no command";
  // Taken after the page has loaded, so that a "reload" that got through would raise the count
  // above it.
  int loads_before = h.server().hits("/page101");
  // The table drives the outer loop so that a command added to it without an entry in
  // `calls_of_every_command` ends with `made` at 0 and fails.
  for (const varnelle::Command& command : varnelle::commands()) {
    int made = 0;
    for (const auto& [name, args] : calls) {
      if (name != command.name) continue;
      ++made;
      for (const auto& caller : callers) {
        Dispatched dispatched = dispatch(h, name, args, caller);
        EXPECT_EQ(dispatched.answer, Json({{"error", kControlsOnly}})) << caller->label() << " " << name;
        EXPECT_TRUE(dispatched.taken) << name;
        // Commands that run on the GUI thread must refuse before the handler returns. For the
        // others just the answer itself is checked, which `dispatch` waits for.
        if (command.runs == varnelle::Runs::gui_thread) {
          EXPECT_TRUE(dispatched.answered_at_once) << name;
        }
      }
    }
    EXPECT_GT(made, 0) << "no call of " << command.name << " in this test";
  }
  // Arguments are decoded before the caller is checked.
  EXPECT_NE(dispatch(h, "close_page", {{"id", -1}}, callers[0]).answer, Json({{"error", kControlsOnly}}));
  // Time for anything wrongly started to show itself; the checks below are mostly of things that
  // must not have happened.
  h.pump(200ms);
  // From here each check answers for a command: the page still exists (`close_page`), no page 102
  // (`open_page`), still not visible (`present_page`), same address and no hit elsewhere ("load"),
  // same hit count ("reload").
  EXPECT_NE(h.app().find("page-101"), nullptr);
  EXPECT_EQ(h.app().find("page-102"), nullptr);
  EXPECT_FALSE(h.visible("page-101"));
  EXPECT_EQ(h.eval("page-101", "return location.href;"), h.server().url("/page101"));
  EXPECT_EQ(h.server().hits("/page101"), loads_before);
  EXPECT_EQ(h.server().hits("/elsewhere"), 0);
}

TEST(FoundationAccess, NamesOutsideTheTableReachNoCommand) {
  Harness h;
  std::string url = h.server().url("/never");
  for (const char* name : {"Open_page", "open_pages", "eval", "OPEN_PAGE", "open page", " open_page", "close", ""}) {
    // Each name is tried twice, through the bridge and then straight at the handler, so neither
    // layer can hide a loose match in the other.
    Json answer = h.invoke(name, {{"id", 7}, {"url", url}});
    ASSERT_TRUE(answer.contains("error")) << name << ": " << answer.dump();
    EXPECT_NE(answer["error"], kControlsOnly);
    std::shared_ptr<RecordingReply> reply;
    // The caller is the real shell view, so a false return can come from the name alone.
    shell::Call call = make_call(name, {{"id", 7}, {"url", url}}, h.app().find("shell"), reply);
    EXPECT_FALSE(varnelle::dispatch_command(h.app(), call)) << name;
  }
  h.pump(200ms);
  // The arguments would suit `open_page`, so a name matched loosely to it would leave a page 7 or
  // a hit on "/never".
  EXPECT_EQ(h.app().find("page-7"), nullptr);
  EXPECT_EQ(h.server().hits("/never"), 0);
}

TEST(FoundationAccess, BridgeArgumentErrorsNameCommandAndArgument) {
  Harness h;
  // Each entry has one thing wrong: a wrong type, a negative or fractional number, a missing
  // argument, an action in the wrong case. 4294967296 is 2^32, one more than a 32-bit id can hold.
  // The last entry selects 1 where a single row is given.
  const std::pair<const char*, Json> calls[] = {
      {"page_state", {{"id", -1}}},
      {"page_state", {{"id", 1.5}}},
      {"page_state", {{"id", "12"}}},
      {"page_state", {{"id", nullptr}}},
      {"close_page", {{"id", 4294967296LL}}},
      {"close_page", Json::object()},
      {"navigate_page", {{"id", 1}, {"action", "Back"}}},
      {"present_page", {{"id", 1}, {"viewport", Json::array({0, 0, 10})}}},
      {"download", {{"id", 1.5}}},
      {"download", {{"id", 1}, {"action", "Cancel"}}},
      {"find_in_page", {{"id", 1}, {"action", "forward"}}},
      {"find_in_page", {{"id", -1}}},
      {"favorites_file", {{"action", "Import"}}},
      {"suggestions", {{"list", {{"anchor", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", -1}}}, {"rows", Json::array()}}}}},
      {"suggestions", {{"list", {{"anchor", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}},
                                 {"rows", {{{"title", {"a", 5}}, {"url", {"b"}}}}}}}}},
      {"suggestions", {{"list", {{"anchor", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}},
                                 {"rows", {{{"title", {"a"}}, {"url", {"b"}}}}}, {"selected", 1}}}}},
  };
  for (const auto& [name, args] : calls) {
    Json answer = h.invoke(name, args);
    ASSERT_TRUE(answer.contains("error")) << name << args.dump();
    std::string error = answer["error"];
    EXPECT_NE(error.find(name), std::string::npos) << error;
    // Picks the argument at fault, not the first one present: the `present_page` entry also has a
    // valid id, yet its error must name "viewport". "id" is left for calls without the other
    // three, including the empty object, where the missing argument must be named.
    std::string argument = args.contains("viewport") ? "viewport"
                           : args.contains("action") ? "action"
                           : args.contains("list")   ? "list"
                                                     : "id";
    EXPECT_NE(error.find(argument), std::string::npos) << error;
  }
  // The largest id is an id: the call gets as far as the lookup.
  EXPECT_EQ(h.invoke("page_state", {{"id", 4294967295LL}}), Json({{"error", "That tab is closed."}}));
  // A null id and an absent one are both accepted here, unlike in `page_state` and `close_page`.
  // The second call also gives the viewport as an array of four numbers; the array of three above
  // is refused.
  EXPECT_EQ(h.invoke("present_page", {{"id", nullptr}, {"viewport", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}}),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(h.invoke("present_page", {{"viewport", Json::array({0, 0, 10, 10})}}), Json({{"ok", nullptr}}));
}

TEST(FoundationClosePage, TwiceAnswersClosedTheSecondTime) {
  Harness h;
  open_loopback_page(h, 5);
  // Both calls are sent before either is awaited, so the second is on its way before the page has
  // seen the first one's answer. Rejections are turned into values, or the expected error would
  // end the script.
  Json answers = h.eval(R"js(
    const first = window.__varnelle.invoke('close_page', {id: 5}).then(v => ({ok: v}), e => ({error: String(e)}));
    const second = window.__varnelle.invoke('close_page', {id: 5}).then(v => ({ok: v}), e => ({error: String(e)}));
    return [await first, await second];
  )js");
  EXPECT_EQ(answers, Json::parse(R"([{"ok": null}, {"error": "That tab is closed."}])"));
  EXPECT_EQ(h.app().find("page-5"), nullptr);
  // The one view left is the chrome's own.
  EXPECT_TRUE(h.wait_until([&] { return h.app().views().size() == 1; }));
}

TEST(FoundationClosePage, IdWithoutPageIsClosed) {
  Harness h;
  for (std::uint32_t id : {1u, 2u, 4294967295u})
    EXPECT_EQ(h.invoke("close_page", {{"id", id}}), Json({{"error", "That tab is closed."}})) << id;
  // Answered inside the handler, before it returns.
  std::shared_ptr<RecordingReply> reply;
  // Sent as the shell, so the caller check passes and the lookup gives the error. Nothing is
  // pumped between the dispatch and the checks, so a late answer would fail.
  shell::Call call = make_call("close_page", {{"id", 9}}, h.app().find("shell"), reply);
  EXPECT_TRUE(varnelle::dispatch_command(h.app(), call));
  EXPECT_TRUE(reply->answered());
  EXPECT_EQ(reply->answer(), Json({{"error", "That tab is closed."}}));
}
