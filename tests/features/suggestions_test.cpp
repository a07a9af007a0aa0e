// The address field's suggestions under real keys and clicks: rows of title and address found
// by words of either, ranked by visits and how lately, the typed text bold and every title
// shown as text; the keys stay in the field.
#include "real_input.h"
#include "suggestion_list.h"

#include <string>
#include <vector>

using namespace features;

namespace {

bool type(const std::string& text) { return xdotool("type --delay 5 " + Json(text).dump()); }

std::string field_value(Harness& h) { return h.eval("return document.querySelector('#address').value;").get<std::string>(); }

bool wait_field(Harness& h, const std::string& value) {
  return h.wait_js("document.querySelector('#address').value === " + Json(value).dump());
}

std::string spoken(Harness& h) { return text_of(h, "#address-suggestions-status"); }

// The field takes the keyboard from a real click, its text all selected for the next typing. A
// chrome just reloaded takes clicks once it has drawn a frame of the new document: before
// that, its engine hit-tests the old one.
::testing::AssertionResult start_typing(Harness& h) {
  h.eval("await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));");
  if (!real_click(h, "#address") || !wait_address_focused(h)) return ::testing::AssertionFailure() << "no keyboard";
  if (!press(h, "ctrl+a")) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

// A stored history with fixed visits, read as the chrome starts, on a clock that stands still.
void seed_history(Harness& h, const std::string& entries) {
  h.eval("const hour = 60 * 60 * 1000, day = 24 * hour, now = Date.now();"
         "localStorage.setItem('history', JSON.stringify(" + entries + "));");
  h.reload_chrome();
}

}  // namespace

// Words of the title or of the address, in any order and letter case, find a page; the
// addresses that begin with the text come first, then by visits weighted by how lately.
TEST(FeaturesSuggestions, WordsOfTitlesAndAddressesRankedByVisitsAndRecency) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  fix_the_clock(h);
  h.reload_chrome();
  seed_history(h, R"js([
    {url: "https://blog.test/paper-planes", title: "Folding planes", last: now - hour, visits: 1},
    {url: "https://news.test/today", title: "Morning Paper Headlines", last: now - 2 * hour, visits: 3},
    {url: "https://www.pantry.test/", title: "Kitchen", last: now - 3 * day, visits: 1},
    {url: "https://paper.test/", title: "Paper Supplies", last: now - 40 * day, visits: 30},
    {url: "https://old.test/", title: "Paper archive", last: now - 60 * day, visits: 2},
  ])js");
  struct Case {
    const char* typed;
    std::vector<std::string> addresses;
  };
  const std::vector<Case> cases = {
      // The host that begins with it first, then 3 visits this hour over 1, over 2 in 60 days.
      {"paper", {"https://paper.test/", "https://news.test/today", "https://blog.test/paper-planes", "https://old.test/"}},
      // "www." and the scheme are not what the user types first.
      {"pa",
       {"https://paper.test/", "https://www.pantry.test/", "https://news.test/today", "https://blog.test/paper-planes",
        "https://old.test/"}},
      {"morning head", {"https://news.test/today"}},
      {"planes FOLDING", {"https://blog.test/paper-planes"}},
      {"kitchen", {"https://www.pantry.test/"}},
      {"paper zebra", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(start_typing(h));
    ASSERT_TRUE(type(c.typed));
    ASSERT_TRUE(wait_field(h, c.typed));
    if (c.addresses.empty()) {
      EXPECT_TRUE(suggestions_stay_closed(h));
      continue;
    }
    EXPECT_TRUE(h.wait_until([&] { return shown_addresses() == c.addresses; }, 5s))
        << testing::PrintToString(shown_addresses());
  }

  // Each row its title over its address, the typed word bold in both.
  ASSERT_TRUE(start_typing(h));
  ASSERT_TRUE(type("paper"));
  ASSERT_TRUE(wait_field(h, "paper"));
  ASSERT_TRUE(h.wait_until([] {
    auto rows = shown_suggestions();
    return rows.size() == 4 && rows[0].address_markup == "https://<b>paper</b>.test/";
  }, 5s));
  std::vector<ShownSuggestion> rows = shown_suggestions();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].title, "Morning Paper Headlines");
  EXPECT_EQ(rows[1].title_markup, "Morning <b>Paper</b> Headlines");
  EXPECT_EQ(rows[1].address_markup, "https://news.test/today");
  EXPECT_EQ(rows[2].title_markup, "Folding planes");
  EXPECT_EQ(rows[2].address_markup, "https://blog.test/<b>paper</b>-planes");

  // At most eight rows, the most visited first.
  std::string many = "[";
  for (int n = 1; n <= 12; ++n)
    many += "{url: 'https://many.test/" + std::to_string(n) + "', title: 'Many', last: now - hour, visits: " +
            std::to_string(n) + "},";
  seed_history(h, many + "]");
  ASSERT_TRUE(start_typing(h));
  ASSERT_TRUE(type("many"));
  ASSERT_TRUE(wait_field(h, "many"));
  ASSERT_TRUE(h.wait_until([] { return shown_suggestions().size() == 8 && shown_suggestions()[0].title_markup == "<b>Many</b>"; }, 5s));
  std::vector<std::string> shown = shown_addresses();
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown.front(), "https://many.test/12");
  EXPECT_EQ(shown.back(), "https://many.test/5");
}

// A page's title and address with markup in them show as the text they are; only the typed
// text is bold.
TEST(FeaturesSuggestions, AHostileTitleShowsAsText) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  const std::string title = "<b>Tom & \"Jerry\"</b> <span foreground='red' size='90000'>big";
  const std::string address = "https://hostile.test/?q=<i>&x=1";
  seed_history(h, "[{url: " + Json(address).dump() + ", title: " + Json(title).dump() +
                      ", last: now, visits: 1}]");
  struct Case {
    const char* typed;
    const char* title_markup;
    const char* address_markup;
  };
  const std::vector<Case> cases = {
      {"jerry", "&lt;b&gt;Tom &amp; &quot;<b>Jerry</b>&quot;&lt;/b&gt; &lt;span foreground=&apos;red&apos; size=&apos;90000&apos;&gt;big",
       "https://hostile.test/?q=&lt;i&gt;&amp;x=1"},
      {"<i>&", "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; &lt;span foreground=&apos;red&apos; size=&apos;90000&apos;&gt;big",
       "https://hostile.test/?q=<b>&lt;i&gt;&amp;</b>x=1"},
      {"span &", "&lt;b&gt;Tom <b>&amp;</b> &quot;Jerry&quot;&lt;/b&gt; &lt;<b>span</b> foreground=&apos;red&apos; size=&apos;90000&apos;&gt;big",
       "https://hostile.test/?q=&lt;i&gt;<b>&amp;</b>x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(start_typing(h));
    ASSERT_TRUE(type(c.typed));
    ASSERT_TRUE(wait_field(h, c.typed));
    EXPECT_TRUE(h.wait_until([&] {
      auto rows = shown_suggestions();
      return rows.size() == 1 && rows[0].address_markup == c.address_markup;
    }, 5s));
    std::vector<ShownSuggestion> rows = shown_suggestions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, title);
    EXPECT_EQ(rows[0].address, address);
    EXPECT_EQ(rows[0].title_markup, c.title_markup);
    EXPECT_EQ(rows[0].address_markup, c.address_markup);
  }
}

// Down and Up select a row and put its address in the field, Escape closes the list and gives
// back what was typed (a second Escape the page's address), Enter loads what the field shows,
// a click loads its row; a screen reader hears the count and the selected row. The list closes
// when the window moves.
TEST(FeaturesSuggestions, KeysStayInTheFieldAndAClickLoads) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/onetwo"), "onetwo - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/three"), "three - Wanderpane"));
  const std::vector<std::string> newest_first = {h.server().url("/onetwo"), h.server().url("/one")};

  ASSERT_TRUE(start_typing(h));
  ASSERT_TRUE(type("one"));
  ASSERT_TRUE(h.wait_until([&] { return shown_addresses() == newest_first; }, 5s));
  EXPECT_EQ(h.eval("return document.querySelector('#address').getAttribute('aria-expanded');"), "true");
  EXPECT_TRUE(h.wait_js("document.querySelector('#address-suggestions-status').textContent === '2 suggestions'"))
      << spoken(h);

  ASSERT_TRUE(press(h, "Down"));
  ASSERT_TRUE(wait_field(h, newest_first[0])) << field_value(h);
  EXPECT_TRUE(h.wait_until([] {
    auto rows = shown_suggestions();
    return rows.size() == 2 && rows[0].selected && !rows[1].selected;
  }));
  EXPECT_EQ(spoken(h), "onetwo, " + newest_first[0] + ", 1 of 2");
  EXPECT_TRUE(has_focus(h, "shell"));

  ASSERT_TRUE(press(h, "Escape"));
  EXPECT_TRUE(wait_field(h, "one")) << field_value(h);
  EXPECT_TRUE(h.wait_until([] { return !suggestions_shown(); }));
  EXPECT_EQ(h.eval("return document.querySelector('#address').getAttribute('aria-expanded');"), "false");
  ASSERT_TRUE(press(h, "Escape"));
  EXPECT_TRUE(wait_field(h, h.server().url("/three"))) << field_value(h);

  ASSERT_TRUE(start_typing(h));
  ASSERT_TRUE(type("one"));
  ASSERT_TRUE(wait_field(h, "one"));
  ASSERT_TRUE(h.wait_until([] { return suggestion_rows() == 2; }, 5s));
  ASSERT_TRUE(press(h, "Down"));
  ASSERT_TRUE(press(h, "Down"));
  ASSERT_TRUE(wait_field(h, newest_first[1])) << field_value(h);
  ASSERT_TRUE(press(h, "Return"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));
  EXPECT_TRUE(h.wait_until([] { return !suggestions_shown(); }));

  ASSERT_TRUE(start_typing(h));
  ASSERT_TRUE(type("three"));
  ASSERT_TRUE(wait_field(h, "three"));
  ASSERT_TRUE(h.wait_until([] { return suggestion_rows() == 1; }, 5s));
  ASSERT_TRUE(click_suggestion(h, 0));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'three - Wanderpane'"));
  EXPECT_TRUE(h.wait_until([] { return !suggestions_shown(); }));

  // The window moves away from under the list.
  ASSERT_TRUE(start_typing(h));
  ASSERT_TRUE(type("one"));
  ASSERT_TRUE(wait_field(h, "one"));
  ASSERT_TRUE(h.wait_until(suggestions_shown, 5s));
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(h.window()), &x, &y);
  gtk_window_move(GTK_WINDOW(h.window()), x + 40, y + 30);
  EXPECT_TRUE(h.wait_until([] { return !suggestions_shown(); }, 5s));
  EXPECT_TRUE(h.wait_js("document.querySelector('#address').getAttribute('aria-expanded') === 'false'"));
  EXPECT_EQ(field_value(h), "one");
}
