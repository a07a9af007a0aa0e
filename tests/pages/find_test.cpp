// find_in_page against the real engine: the count, the current match's place as it steps and
// wraps, the highlights, the limit, and a page that changes under the search.
//
// Each test has a display of its own: on a shared one, the other tests' pages take the
// primary selection, and the engine drops a page's selection when it loses that.
#include "pages_support.h"
#include "private_display.h"

#include <xcb/xcb.h>

using namespace pages_testing;
using testing_support::PrivateDisplay;

namespace {

const std::string kStyle = "<style>body{margin:0;font:20px sans-serif;background:#fff} p{margin:0 0 14px 8px}</style>";
// "alpha" three times in three cases; "alp" once more.
const std::string kMatches = kStyle +
                             "<p id=a>Alpha one</p><p id=b>two alpha two</p><p id=c>three ALPHA</p>"
                             "<p id=d>alps and more</p>";

Json find(Harness& h, int id, const std::string& action, const Json& text = nullptr) {
  return h.invoke("find_in_page", {{"id", id}, {"action", action}, {"text", text}});
}

Json found(unsigned matches, unsigned current, bool more = false) {
  return {{"ok", {{"matches", matches}, {"current", current}, {"more", more}}}};
}

// Where the engine put the current match: the paragraph holding the selection, and its text.
std::string selected(Harness& h, int id) {
  Json text = h.eval(label(id), "const s = getSelection();"
                                "return s.rangeCount && !s.isCollapsed ? s.anchorNode.parentElement.id + ':' + s : '';");
  return text.is_string() ? text.get<std::string>() : "";
}

// Pixels of a highlight colour (saturated, unlike black text on white) inside the box of the
// first text match of `word` in paragraph `id`, as shown on screen.
int highlighted_pixels(Harness& h, int page, const std::string& id, const std::string& word) {
  Json box = h.eval(label(page), "const p = document.getElementById('" + id + "'); const t = p.firstChild;"
                                 "const at = t.data.toLowerCase().indexOf('" + word + "'); const r = new Range();"
                                 "r.setStart(t, at); r.setEnd(t, at + " + std::to_string(word.size()) + ");"
                                 "const b = r.getBoundingClientRect(); return [b.x, b.y, b.width, b.height];");
  cairo_surface_t* shot = snapshot(h, h.native(label(page)));
  if (!shot) {
    ADD_FAILURE() << "no snapshot";
    return 0;
  }
  int count = 0;
  for (int y = static_cast<int>(box[1].get<double>()) + 2; y < box[1].get<double>() + box[3].get<double>() - 2; ++y) {
    for (int x = static_cast<int>(box[0].get<double>()) + 1; x < box[0].get<double>() + box[2].get<double>() - 1; ++x) {
      unsigned rgb = pixel(shot, x, y);
      int r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
      if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++count;
    }
  }
  cairo_surface_destroy(shot);
  return count;
}

// Another program on the display, where the user selects text.
class OtherClient {
 public:
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  }
  ~OtherClient() { xcb_disconnect(connection_); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  void take_primary_selection() {
    xcb_set_selection_owner(connection_, window_, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }

  // Whether another client, not this one, holds the primary selection.
  bool another_holds_primary() {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, XCB_ATOM_PRIMARY), nullptr);
    bool another = reply && reply->owner != XCB_NONE && reply->owner != window_;
    free(reply);
    return another;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
};

void open_shown(Harness& h, int id, const std::string& path, const std::string& body) {
  serve(h, path, "Find", body);
  ASSERT_TRUE(open_loaded(h, id, path));
  ASSERT_EQ(present(h, id, viewport(0, 100, 700, 500)), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] { return allocated(h, id, 0, 100, 700, 500); }));
}

}  // namespace

// Case-insensitive matches, counted; next and previous wrap at both ends; a new search starts
// from the top whatever the selection; no match and an empty text count nothing.
TEST(PagesFind, StepsThroughTheMatchesAndWraps) {
  PrivateDisplay display;
  Harness h;
  open_shown(h, 40, "/find", kMatches);
  struct Row {
    std::string action;
    Json text;
    Json answer;
    std::string selection;
  };
  const std::vector<Row> rows = {
      {"search", "alpha", found(3, 1), "a:Alpha"},
      {"next", nullptr, found(3, 2), "b:alpha"},
      {"next", nullptr, found(3, 3), "c:ALPHA"},
      {"next", nullptr, found(3, 1), "a:Alpha"},
      {"previous", nullptr, found(3, 3), "c:ALPHA"},
      {"previous", nullptr, found(3, 2), "b:alpha"},
      {"search", "alp", found(4, 1), "a:Alp"},
      {"previous", nullptr, found(4, 4), "d:alp"},
      {"search", "zzz", found(0, 0), ""},
      {"next", nullptr, found(0, 0), ""},
      {"search", "", found(0, 0), ""},
      {"next", nullptr, found(0, 0), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.action + " " + row.text.dump());
    EXPECT_EQ(find(h, 40, row.action, row.text), row.answer);
    if (!row.selection.empty()) {
      EXPECT_EQ(selected(h, 40), row.selection);
    }
  }
}

// Every match is highlighted while the search lasts; finishing takes the highlights away.
TEST(PagesFind, HighlightsEveryMatchUntilFinished) {
  PrivateDisplay display;
  Harness h;
  open_shown(h, 41, "/find", kMatches);
  ASSERT_TRUE(h.wait_js(label(41), "document.fonts.status === 'loaded'"));
  h.pump(200ms);
  EXPECT_EQ(highlighted_pixels(h, 41, "b", "alpha"), 0);
  EXPECT_EQ(highlighted_pixels(h, 41, "c", "alpha"), 0);
  ASSERT_EQ(find(h, 41, "search", "alpha"), found(3, 1));
  // Painting follows the answer; both matches other than the current one light up.
  EXPECT_TRUE(h.wait_until([&] { return highlighted_pixels(h, 41, "b", "alpha") > 40; }, 5s));
  EXPECT_GT(highlighted_pixels(h, 41, "c", "alpha"), 40);
  EXPECT_EQ(highlighted_pixels(h, 41, "d", "alps"), 0);
  ASSERT_EQ(find(h, 41, "finish"), found(0, 0));
  EXPECT_TRUE(h.wait_until([&] { return highlighted_pixels(h, 41, "b", "alpha") == 0; }, 5s));
  EXPECT_EQ(highlighted_pixels(h, 41, "c", "alpha"), 0);
}

// Past the limit the total is not counted: the answer says "more", and the place is known
// only while no end has been passed.
TEST(PagesFind, MoreMatchesThanTheLimit) {
  PrivateDisplay display;
  Harness h;
  std::string words;
  for (int i = 0; i < 1500; ++i) words += "x ";
  open_shown(h, 42, "/many", kStyle + "<p>" + words + "</p>");
  EXPECT_EQ(find(h, 42, "search", "x"), found(1000, 1, true));
  EXPECT_EQ(find(h, 42, "next"), found(1000, 2, true));
  EXPECT_EQ(find(h, 42, "previous"), found(1000, 1, true));
  EXPECT_EQ(find(h, 42, "previous"), found(1000, 0, true));
  EXPECT_EQ(find(h, 42, "search", "x x x x x x x x x x x x x x x x x x x x"), found(75, 1));
}

// A new document holds none of the old matches: the next step starts over from its top, and
// a document that changed is counted again at each step.
TEST(PagesFind, ThePageChangingUnderTheSearch) {
  PrivateDisplay display;
  Harness h;
  open_shown(h, 43, "/find", kMatches);
  serve(h, "/other", "Other", kStyle + "<p id=x>alpha</p><p id=y>ALPHA</p>");
  ASSERT_EQ(find(h, 43, "search", "alpha"), found(3, 1));
  ASSERT_EQ(find(h, 43, "next"), found(3, 2));
  ASSERT_EQ(h.invoke("navigate_page", {{"id", 43}, {"action", "load"}, {"url", h.server().url("/other")}}),
            Json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_loaded(h, 43, h.server().url("/other")));
  EXPECT_EQ(find(h, 43, "next"), found(2, 1));
  EXPECT_EQ(selected(h, 43), "x:alpha");
  h.eval(label(43), "document.body.insertAdjacentHTML('beforeend', '<p id=z>alpha</p>');");
  EXPECT_EQ(find(h, 43, "next"), found(3, 2));
}

// Text selected in another program takes the primary selection, and the engine drops the
// page's: the next step would start at an end of the page, so it starts over from the top.
TEST(PagesFind, TheSelectionTakenByAnotherProgram) {
  PrivateDisplay display;
  Harness h;
  open_shown(h, 46, "/find", kMatches);
  ASSERT_EQ(find(h, 46, "search", "alpha"), found(3, 1));
  ASSERT_EQ(find(h, 46, "next"), found(3, 2));
  OtherClient other;
  for (const char* action : {"previous", "next"}) {
    SCOPED_TRACE(action);
    // The engine claims the selection for the match a moment after its answer, and on a busy
    // machine it may claim it again: taken before that, a claim takes it back and the page's
    // selection stays, so the selection is taken again while the engine holds it.
    bool dropped = false;
    for (int attempt = 0; attempt < 5 && !dropped; ++attempt) {
      ASSERT_TRUE(h.wait_until([&] { return other.another_holds_primary(); }, 5s));
      other.take_primary_selection();
      dropped = h.wait_until([&] { return selected(h, 46).empty() || other.another_holds_primary(); }, 5s) &&
                selected(h, 46).empty();
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(find(h, 46, action), found(3, 1));
    EXPECT_EQ(selected(h, 46), "a:Alpha");
  }
  EXPECT_EQ(find(h, 46, "next"), found(3, 2));
  EXPECT_EQ(selected(h, 46), "b:alpha");
}

TEST(PagesFind, RefusalsNameTheirCause) {
  PrivateDisplay display;
  Harness h;
  EXPECT_EQ(find(h, 44, "search", "alpha"), Json({{"error", "That tab is closed."}}));
  open_shown(h, 45, "/find", kMatches);
  const std::vector<std::pair<Json, std::string>> rows = {
      {{{"id", 45}, {"action", "Next"}}, "action"},
      {{{"id", 45}}, "action"},
      {{{"id", 45}, {"action", "search"}, {"text", 5}}, "text"},
      {{{"id", 45}, {"action", "search"}, {"text", Json::array({"alpha"})}}, "text"},
      {{{"id", "45"}, {"action", "search"}, {"text", "alpha"}}, "id"},
  };
  for (const auto& [args, argument] : rows) {
    Json answer = h.invoke("find_in_page", args);
    ASSERT_TRUE(answer.contains("error")) << args.dump();
    std::string error = answer["error"];
    EXPECT_NE(error.find("find_in_page"), std::string::npos) << error;
    EXPECT_NE(error.find("`" + argument + "`"), std::string::npos) << error;
  }
  // None of them searched: the page still has no selection.
  EXPECT_EQ(selected(h, 45), "");
}

namespace {

// The engine's own count of `text` on page `id`, from its find controller.
Json engine_count(Harness& h, int id, const std::string& text) {
  WebKitFindController* controller = webkit_web_view_get_find_controller(h.native(label(id)));
  std::optional<guint> counted;
  gulong handler = g_signal_connect(controller, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint n, gpointer data) {
                                      *static_cast<std::optional<guint>*>(data) = n;
                                    }), &counted);
  webkit_find_controller_count_matches(controller, text.c_str(),
                                       WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND, 1000);
  bool answered = h.wait_until([&] { return counted.has_value(); }, 10s);
  g_signal_handler_disconnect(controller, handler);
  if (!answered) return "no answer";
  bool more = *counted > 1000;
  return {{"matches", more ? 1000u : *counted}, {"more", more}};
}

Json counted(const Json& answer) {
  if (!answer.contains("ok")) return answer;
  return {{"matches", answer["ok"]["matches"]}, {"more", answer["ok"]["more"]}};
}

}  // namespace

// Each search's count is the engine's, on pages whose text the engine reads otherwise than its
// source: hidden, generated or transformed text, words split by markup, accents, ligatures and
// invisible characters the engine's matching folds, form fields, frames, drawings; and the cap.
TEST(PagesFind, CountsAsTheEngineMatches) {
  PrivateDisplay display;
  Harness h;
  std::string many;
  for (int i = 0; i < 1200; ++i) many += "e ";
  struct Page {
    std::string body;
    std::vector<std::string> needles;
  };
  const std::vector<Page> pages = {
      {"<style>.g::before{content:'alpha gen'}</style><p>Alpha one</p><p>two al<b>pha</b> two</p>"
       "<p style='text-transform:uppercase'>three alpha</p><p style='display:none'>alpha gone</p>"
       "<p style='visibility:hidden'>alpha hidden</p><p>aaaaa</p><ol><li>first item</li></ol><p class=g></p>"
       "<details><summary>more</summary>alpha folded</details>",
       {"alpha", "ALPHA", "aa", "a", "1", "gone", "hidden", "gen", "item", "folded", "xyz"}},
      {"<p>caf\u00e9 cafe CAF\u00c9 na\u00efve stra\u00dfe strasse \ufb01ne fine \u00f8re</p>",
       {"cafe", "caf", "naive", "strasse", "fine", "ore", "e"}},
      {"<p>al&shy;pha alpha&nbsp;beta al\u200bpha \uff41lpha</p>", {"alpha", "beta", "lpha"}},
      {"<p>alpha</p><input value=alpha><textarea>alpha</textarea>", {"alpha"}},
      {"<p>alpha</p><iframe srcdoc='<p>alpha</p>'></iframe>", {"alpha"}},
      {"<p>alpha</p><svg width=100 height=20><text x=0 y=15>alpha</text></svg>", {"alpha"}},
      {"<p>alpha</p><div id=host></div><script>host.attachShadow({mode: 'open'}).innerHTML = '<p>alpha</p>';</script>",
       {"alpha"}},
      {"<p>alpha</p><my-part></my-part><script>customElements.define('my-part', class extends HTMLElement {"
       " constructor() { super(); this.attachShadow({mode: 'closed'}).innerHTML = '<p>alpha</p>'; } });</script>",
       {"alpha"}},
      {"<p>alpha</p><p hidden=until-found>alpha</p>", {"alpha"}},
      {"<p>" + many + "</p>", {"e", "e e e e e e e e e e"}},
  };
  int id = 50;
  for (const auto& page : pages) {
    SCOPED_TRACE(page.body.substr(0, 80));
    std::string path = "/count" + std::to_string(id);
    open_shown(h, id, path, kStyle + page.body);
    ASSERT_TRUE(h.wait_js(label(id), "document.readyState === 'complete'"));
    for (const auto& needle : page.needles) {
      SCOPED_TRACE(needle);
      // A document afresh for each: one count the engine corrects is not made again on it.
      h.eval(label(id), "window.before = true;");
      ASSERT_EQ(h.invoke("navigate_page", {{"id", id}, {"action", "reload"}}), Json({{"ok", nullptr}}));
      ASSERT_TRUE(h.wait_js(label(id), "!window.before && document.readyState === 'complete'"));
      EXPECT_EQ(counted(find(h, id, "search", needle)), engine_count(h, id, needle));
    }
    ++id;
  }
}

// The count follows the document as its script changes it: text added, changed and removed,
// and an element hidden.
TEST(PagesFind, CountsTheDocumentAsItChanges) {
  PrivateDisplay display;
  Harness h;
  open_shown(h, 60, "/find", kMatches);
  const std::vector<std::pair<std::string, unsigned>> rows = {
      {"", 3},
      {"document.body.insertAdjacentHTML('beforeend', '<p id=e>alpha</p>');", 4},
      {"document.getElementById('d').firstChild.data = 'alpha alpha';", 6},
      {"document.getElementById('e').remove();", 5},
      {"document.getElementById('a').style.display = 'none';", 4},
      {"document.getElementById('b').hidden = true;", 3},
  };
  for (const auto& [change, matches] : rows) {
    SCOPED_TRACE(change);
    if (!change.empty()) h.eval(label(60), change);
    EXPECT_EQ(find(h, 60, "search", "alpha"), found(matches, 1));
    EXPECT_EQ(counted(find(h, 60, "search", "alpha")), engine_count(h, 60, "alpha"));
  }
}
