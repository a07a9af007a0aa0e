// Address entry: what typed text becomes, what each form does after a submission, the
// address field while it is edited, and the chrome opened outside the desktop shell.
#include <brotli/decode.h>

#include <set>

#include "app/assets.h"
#include "chrome_driver.h"

using namespace testing_support;
using namespace chrome_testing;

namespace {

// Drives the address and search fields through the harness and checks two things: what the page
// views are asked to load, as NavigationRecorder sees it, and what the chrome document then shows.
// A table of typed texts runs through outcome(), which reduces a submission to one string, either
// the loaded address or the refusal. Further tests cover blank input, clearing of the search
// fields and an edit that survives navigation. The last test serves the chrome's own files over
// HTTP to a plain web view, where nothing may open.
const std::string kCredentials = "Enter an address without a username or password.";
const std::string kScheme = "Only HTTP and HTTPS addresses can be opened.";
// outcome() returns this for a refusal that is neither of the two texts above, so the table does
// not depend on the parser's wording.
const std::string kParserMessage = "<the URL parser's message>";
const std::string kSearch = "https://www.google.com/search?q=";

// Tells the texts that follow a load's progress from messages: a status that is none of these
// three is taken for a refusal.
bool computed_status(const std::string& text) {
  return text == "Done" || text == "Loading…" || text == "Page unavailable";
}

struct Case {
  std::string typed;
  std::string expected;  // the address loaded, or the refusal shown
};

// Submits one text into #address and answers the address a page view was asked to load,
// or the status text when nothing was loaded.
std::string outcome(Harness& h, NavigationRecorder& recorder, const std::string& typed) {
  // Counted before the submission, so that uris()[before] is the first load it causes, even if
  // more follow. The status must not hold an old refusal at this point, or the wait below would
  // end at once and report that one.
  size_t before = recorder.uris().size();
  type_and_submit(h, "address", typed);
  // Generous: on a loaded machine the page view's engine can take a while to ask for the load.
  bool done = h.wait_until([&] { return recorder.uris().size() > before || !computed_status(status(h)); }, 30s);
  if (!done) return "<nothing happened>";
  if (recorder.uris().size() > before) return recorder.uris()[before];
  std::string shown = status(h);
  EXPECT_EQ(value_of(h, "address"), typed) << "a refused text stays in the field";
  return shown == kCredentials || shown == kScheme ? shown : kParserMessage;
}

}  // namespace

TEST(ChromeAddress, TypedTextBecomesAnAddressASearchOrARefusal) {
  Harness h;
  h.server().route("/", [](const std::string& path, auto&) { return Response{200, "text/html", page("Page " + path)}; });
  skip_chrome_navigations(h);
  // Declared after the harness and so destroyed before it: the signal hook is gone by the time the
  // harness is torn down.
  NavigationRecorder recorder;
  std::string port = std::to_string(h.server().port());
  std::string reset = "127.0.0.1:" + port + "/reset";

  const std::vector<Case> cases = {
      {"example.com", "https://example.com/"},
      {"  example.org  ", "https://example.org/"},
      {"Sub.Example.COM:8443/x?y=1#z", "https://sub.example.com:8443/x?y=1#z"},
      {"my-host_1.internal", "https://my-host_1.internal/"},
      {"example .com", kSearch + "example+.com"},
      {"example.com is great", kSearch + "example.com+is+great"},
      {"cats", kSearch + "cats"},
      {"bücher.de", kSearch + "b%C3%BCcher.de"},
      {"localhost", "http://localhost/"},
      {"localhost:8080", "http://localhost:8080/"},
      {"LOCALHOST:8080/app?x=1", "http://localhost:8080/app?x=1"},
      {"127.0.0.1:" + port + "/a", "http://127.0.0.1:" + port + "/a"},
      {"127.1.2.3/x", "http://127.1.2.3/x"},
      {"[::1]", "http://[::1]/"},
      {"[::1]:8080/x", "http://[::1]:8080/x"},
      {"[2001:db8::1]", "https://[2001:db8::1]/"},
      {"192.168.1.1", "https://192.168.1.1/"},
      {"10.0.0.1:8080/admin", "https://10.0.0.1:8080/admin"},
      {"HTTP://Example.COM/A", "http://example.com/A"},
      {"HTTPS://example.com:443/", "https://example.com/"},
      {"https://user:pw@example.com/", kCredentials},
      {"http://user@example.com/", kCredentials},
      {"HTTP://:secret@example.com/", kCredentials},
      // Without a scheme the host pattern stops at the user name: a letter-run and a colon
      // is a scheme, and a text with "@" but no colon is a search.
      {"user:pw@example.com", kScheme},
      {"user@example.com", kSearch + "user%40example.com"},
      {"mailto:someone@example.com", kScheme},
      {"ftp://example.com/file", kScheme},
      {"localhost:abc", kScheme},
      {"site:example.com cats", kScheme},
      {"javascript:alert(1)", kScheme},
      {"fish & chips", kSearch + "fish+%26+chips"},
      {"c++ a+b=c", kSearch + "c%2B%2B+a%2Bb%3Dc"},
      {"http://exa mple.com", kParserMessage},
      {"https://[::1", kParserMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string got = outcome(h, recorder, c.typed);
    EXPECT_EQ(got, c.expected);
    if (!computed_status(status(h))) {
      // A refusal leaves its message up until the next load clears it.
      size_t before = recorder.uris().size();
      type_and_submit(h, "address", reset);
      // Both conditions are needed: the load shows that the reset was accepted, and the status
      // shows that the old message is gone. The next row's outcome() relies on that, so a failure
      // here ends the whole test.
      ASSERT_TRUE(h.wait_until([&] { return recorder.uris().size() > before && computed_status(status(h)); }));
      EXPECT_EQ(recorder.uris()[before], "http://127.0.0.1:" + port + "/reset");
    }
  }
}

TEST(ChromeAddress, BlankSubmissionsDoNothing) {
  Harness h;
  // A refusal first puts a distinctive text in the status, which a blank submission would disturb
  // if it did anything.
  type_and_submit(h, "address", "ftp://example.com/");
  // The refusal must have arrived before the blank submissions, or it could appear after them and
  // hide a change.
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === " + js_text(kScheme)));
  type_and_submit(h, "address", "");
  type_and_submit(h, "search", "   ");
  type_and_submit(h, "start-search", " \t ");
  // There is no event to wait for when nothing should happen, so the test allows some time for an
  // unwanted effect to show.
  h.pump(200ms);
  EXPECT_EQ(status(h), kScheme) << "the status text is left alone";
  EXPECT_TRUE(page_views(h).empty());
  EXPECT_EQ(tab_ids(h), std::vector<int>{1});
  EXPECT_FALSE(hidden(h, "start"));
  // The blanks are still there: the field was not emptied as it is after a load.
  EXPECT_EQ(value_of(h, "search"), "   ");
}

TEST(ChromeAddress, TheSearchFieldsKeepARefusedTextAndEmptyAfterALoad) {
  Harness h;
  h.server().route("/a", [](auto&, auto&) { return Response{200, "text/html", page("Page a")}; });
  skip_chrome_navigations(h);
  NavigationRecorder recorder;

  type_and_submit(h, "start-search", "mailto:someone@example.com");
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === " + js_text(kScheme)));
  EXPECT_EQ(value_of(h, "start-search"), "mailto:someone@example.com");

  // The start page's field resolves addresses as #address does, so this loads the page itself and
  // not a search for it.
  type_and_submit(h, "start-search", "127.0.0.1:" + std::to_string(h.server().port()) + "/a");
  ASSERT_TRUE(wait_caption(h, "Page a"));
  EXPECT_EQ(value_of(h, "start-search"), "");

  // The search box never resolves: an address-like or "site:" text is searched as it stands.
  size_t before = recorder.uris().size();
  // As typed into #address this text is refused for its scheme. Here the outer spaces are trimmed,
  // ":" becomes %3A and the inner space "+".
  type_and_submit(h, "search", "  site:example.com cats  ");
  ASSERT_TRUE(h.wait_until([&] { return recorder.uris().size() > before; }));
  EXPECT_EQ(recorder.uris()[before], kSearch + "site%3Aexample.com+cats");
  // Waited for, not read at once, because the request is recorded before the field is known to be
  // cleared.
  EXPECT_TRUE(h.wait_js("document.getElementById('search').value === ''"));
}

TEST(ChromeAddress, WhileEditedTheAddressFieldKeepsItsTextAndEscapeRestoresIt) {
  Harness h;
  // One route answers for /a, /b and /c; substr(1) drops the slash, so "/a" is titled "Page a".
  h.server().route("/", [](const std::string& path, auto&) { return Response{200, "text/html", page("Page " + path.substr(1))}; });
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  // The user clicks into the field: the chrome's view holds the keyboard focus.
  gtk_widget_grab_focus(GTK_WIDGET(h.native("shell")));
  // The half typed text differs from both pages' addresses, so any refresh of the field during the
  // edit would show.
  h.eval("const field = document.getElementById('address'); field.focus(); field.value = 'half typed';");
  // Navigate after the call has answered, so the answer does not race the page's unload.
  h.eval("page-1", "setTimeout(() => { location.href = '/b'; }, 0);");
  ASSERT_TRUE(wait_caption(h, "Page b"));
  h.pump(700ms);  // a poll too
  EXPECT_EQ(value_of(h, "address"), "half typed");
  EXPECT_EQ(h.eval("return document.activeElement.id;"), Json("address"));

  // dispatchEvent() returns false when a handler cancelled the event. `kept` is therefore true
  // when the Go button cancels its mousedown, which is what stops a press from taking the focus
  // away from the field.
  Json pressed = h.eval(R"js(
    const field = document.getElementById('address');
    field.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}));
    const go = document.getElementById('go');
    const kept = !go.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true}));
    return {value: field.value, start: field.selectionStart, end: field.selectionEnd,
            focused: document.activeElement === field, goKeepsFocus: kept};
  )js");
  std::string b = h.server().url("/b");
  EXPECT_EQ(pressed["value"], b);
  // Escape also selects the whole address, so start is 0 and end is its length; the address is
  // ASCII, so bytes and UTF-16 units agree.
  EXPECT_EQ(pressed["start"], 0);
  EXPECT_EQ(pressed["end"], b.size());
  EXPECT_EQ(pressed["focused"], true);
  EXPECT_EQ(pressed["goKeepsFocus"], true);

  // Once the field lets go, the refresh shows the tab's address again.
  h.eval("const field = document.getElementById('address'); field.value = 'other'; field.blur();");
  h.eval("page-1", "setTimeout(() => { location.href = '/c'; }, 0);");
  ASSERT_TRUE(wait_caption(h, "Page c"));
  EXPECT_EQ(value_of(h, "address"), h.server().url("/c"));
}

// ---- Outside the desktop shell ------------------------------------------------------------

namespace {

// Unpacks a complete Brotli stream. The whole input is handed over at once, so a truncated stream
// ends the loop asking for more input and fails the check on `result`, as corrupt data does.
std::string decompress(std::span<const std::uint8_t> input) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string output;
  size_t available_in = input.size();
  const uint8_t* next_in = input.data();
  // This starting value only lets the loop run its first round.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[65536];
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out is what the decoder left unused, so the difference is this round's output:
    // 100000 bytes would come as 65536 and then 34464.
    output.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  return output;
}

// Keys with none of the listed endings are served as JPEG.
std::string content_type(std::string_view key) {
  if (key.ends_with(".html")) return "text/html; charset=utf-8";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  if (key.ends_with(".png")) return "image/png";
  return "image/jpeg";
}

// The chrome document as the program carries it, served over plain HTTP.
void serve_chrome_files(Harness& h) {
  for (const shell::Asset& asset : varnelle::assets::chrome_files()) {
    Response response{200, content_type(asset.key), decompress(asset.brotli)};
    // The lambda holds its own copy of the response, since the local one ends with each turn of
    // the loop and requests come later. Each file is thus unpacked once, not per request.
    h.server().route(std::string(asset.key), [response](auto&, auto&) { return response; });
  }
}

}  // namespace

TEST(ChromeAddress, OutsideTheDesktopShellNothingIsOpened) {
  Harness h;
  serve_chrome_files(h);
  h.server().route("/wanted", [](auto&, auto&) { return Response{200, "text/html", page("Wanted")}; });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  // A fresh content manager carries no scripts, so this view gets none of what the shell injects;
  // the check of window.__varnelle below confirms it.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  // The view keeps its own reference to the manager, so the one from creation is given up.
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, h.server().url("/index.html").c_str());
  // A complete document is not enough: the first tab in the strip shows that the chrome's script
  // has run and drawn its state.
  ASSERT_TRUE(h.wait_js(view, "document.readyState === 'complete' && document.querySelector('#tabs .tab')"));
  EXPECT_EQ(h.eval(view, "return typeof window.__varnelle;"), Json("undefined"));
  EXPECT_EQ(h.eval(view, "return ['window-minimize', 'window-maximize', 'window-close'].map(id => document.getElementById(id).disabled);"),
            Json({true, true, true}));

  // The address is valid and its route exists, so zero hits at the end mean that the chrome did
  // not try, not that a load failed.
  std::string wanted = "127.0.0.1:" + std::to_string(h.server().port()) + "/wanted";
  h.eval(view, "const f = document.getElementById('address'); f.focus(); f.value = " + js_text(wanted) +
                       "; f.form.requestSubmit();");
  ASSERT_TRUE(h.wait_js(view, "document.querySelector('#status').textContent === 'Launch the desktop app to open web pages.'"));
  h.eval(view, "const f = document.getElementById('start-search'); f.value = " + js_text(wanted) +
                       "; f.form.requestSubmit();");
  // The start field is emptied even though nothing is opened, which also shows that the submission
  // was handled before the state is read.
  EXPECT_TRUE(h.wait_js(view, "document.getElementById('start-search').value === ''"));
  h.pump(700ms);  // long enough for a poll, were there one
  // Read in one call, so that the values belong to the same moment.
  Json shown = h.eval(view, R"js(return {
    tabs: document.querySelectorAll('#tabs .tab').length,
    start: !document.getElementById('start').hidden,
    error: !document.getElementById('error').hidden,
    address: document.getElementById('address').value,
    status: document.getElementById('status').textContent,
    caption: document.getElementById('caption-title').textContent};)js");
  EXPECT_EQ(shown["tabs"], 1);
  EXPECT_EQ(shown["start"], true);
  EXPECT_EQ(shown["error"], false);
  EXPECT_EQ(shown["status"], "Launch the desktop app to open web pages.");
  EXPECT_EQ(shown["caption"], "Wanderpane");
  // The server and the app are both asked: no request arrived, and the harness's own app gained no
  // page view.
  EXPECT_EQ(h.server().hits("/wanted"), 0);
  EXPECT_TRUE(page_views(h).empty());
  // GTK holds a toplevel window until it is destroyed, so the test has to do it; the view inside
  // goes with it.
  gtk_widget_destroy(window);
}
