// The chrome document as served, before its script touches it: the element tree that the
// script and the stylesheet rely on.
#include "support.h"

using namespace foundation;

namespace {

// Parses the served document (no script runs in it) and checks [selector, what, expected]
// rows; `what` is an attribute name, or "tag", "text", "children" (child tag names). An
// expected null means the attribute is absent. Answers the rows that do not hold.
Json check_document(Harness& h, const std::string& rows) {
  // The source is fetched anew because the live document has already been changed by its script.
  // `rows` is pasted in as JavaScript, so it may use single quotes and must be a literal written
  // by the test. `querySelector` takes the first match. Text has its whitespace collapsed, so
  // indentation in the source doesn't matter, and "children" skips text nodes. The comparison is
  // strict: '' means an attribute present but empty, null an absent one. A selector that finds
  // nothing answers 'missing element', so a row expecting null can't pass by mistake.
  return h.eval(R"js(
    const source = await (await fetch('/index.html')).text();
    const doc = new DOMParser().parseFromString(source, 'text/html');
    const rows = )js" + rows + R"js(;
    const wrong = [];
    for (const [selector, what, expected] of rows) {
      const el = doc.querySelector(selector);
      let actual;
      if (!el) actual = 'missing element';
      else if (what === 'tag') actual = el.localName;
      else if (what === 'text') actual = el.textContent.trim().replace(/\s+/g, ' ');
      else if (what === 'children') actual = [...el.children].map(c => c.localName).join(' ');
      else actual = el.getAttribute(what);
      if (actual !== expected) wrong.push({selector, what, expected, actual});
    }
    return wrong;
  )js");
}

}  // namespace

TEST(FoundationDocument, HeadAndBody) {
  Harness h;
  // The "children" rows fix number and order as well as kind: one more element in the head, or two
  // swapped, fails. The null rows for `type`, `async` and `defer` keep the script a classic one
  // that runs where it stands, at the end of the body, after the elements before it have been
  // parsed. The two asset paths are compared whole, so they must change here together with the
  // served file names.
  Json wrong = check_document(h, R"js([
    ['html', 'lang', 'en'],
    ['head', 'children', 'meta meta title link'],
    ['head > meta:nth-child(1)', 'charset', 'utf-8'],
    ['head > meta[name=viewport]', 'content', 'width=device-width, initial-scale=1'],
    ['head > title', 'text', 'Varnelle'],
    ['head > link', 'rel', 'stylesheet'],
    ['head > link', 'href', '/assets/index-KryiUt41.css'],
    ['head > link', 'crossorigin', ''],
    ['body', 'children', 'header div footer script'],
    ['body > script', 'src', '/assets/index-BnVH1nyN.js'],
    ['body > script', 'type', null],
    ['body > script', 'async', null],
    ['body > script', 'defer', null],
    ['body > header', 'class', 'chrome'],
    ['body > div', 'class', 'workspace'],
    ['body > footer', 'class', 'status-bar'],
    ['header', 'children', 'div div nav div div div div div'],
  ])js");
  // An empty list means that every row held. Otherwise the message prints each failing row with
  // its expected and actual values.
  EXPECT_EQ(wrong, Json::array()) << wrong.dump(1);
  // Facts that a selector row can't express. `compatMode` is "CSS1Compat" in standards mode and
  // would be "BackCompat" in quirks mode, which a missing doctype brings on and which changes how
  // the stylesheet lays things out. The last number counts inline scripts and style elements
  // together; it must be 0, so that script and style come from files.
  Json doctype = h.eval("const d = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');"
                        "return [d.doctype && d.doctype.name, d.compatMode, d.querySelectorAll('script:not([src]), style').length];");
  EXPECT_EQ(doctype, Json::array({"html", "CSS1Compat", 0}));
}

TEST(FoundationDocument, ControlsInTheirInitialState) {
  Harness h;
  // For a boolean attribute such as `disabled` or `hidden`, '' means set and null means not set:
  // `#back` starts disabled, `#travel` enabled. Of the three sections in `#viewport`, `#start` is
  // shown while `#overview` and `#error` start hidden. An expected '' for "children" or "text"
  // means that the element is served empty, as `#tabs` and `#error-detail` are. Selectors like
  // `.start-column:nth-child(2)` and `#reopen-session + p` also depend on position, so moving
  // those elements fails rows whose content hasn't changed.
  Json wrong = check_document(h, R"js([
    ['#caption-drag', 'class', 'caption-drag'],
    ['#caption-drag', 'children', 'span span'],
    ['#caption-title', 'text', 'Wanderpane'],
    ['#caption-icon', 'text', ''],
    ['.caption-buttons', 'aria-label', 'Window controls'],
    ['#window-minimize', 'aria-label', 'Minimize'],
    ['#window-maximize', 'aria-label', 'Maximize'],
    ['#window-close', 'aria-label', 'Close window'],
    ['#window-close > span', 'aria-hidden', 'true'],
    ['#back', 'disabled', ''], ['#back', 'class', 'tool direction'], ['#back', 'aria-label', 'Back'],
    ['#forward', 'disabled', ''], ['#forward', 'aria-label', 'Forward'],
    ['#travel', 'disabled', null], ['#travel', 'data-menu', 'view'], ['#travel', 'title', 'Navigation commands'],
    ['#travel', 'aria-haspopup', 'menu'], ['#travel', 'aria-expanded', 'false'],
    ['#address-form', 'role', 'search'], ['#address-form', 'aria-label', 'Address bar'],
    ['#address', 'type', 'text'], ['#address', 'inputmode', 'url'], ['#address', 'placeholder', 'Enter an address'],
    ['#address', 'spellcheck', 'false'], ['#address', 'autocomplete', 'off'], ['#address', 'list', null],
    ['#address', 'role', 'combobox'], ['#address', 'aria-expanded', 'false'],
    ['#address-suggestions-status', 'role', 'status'], ['#address-suggestions-status', 'aria-live', 'polite'],
    ['#address-history', 'data-menu', 'history'], ['#address-history', 'aria-label', 'Recent addresses'],
    ['#go', 'type', 'submit'], ['#go', 'aria-label', 'Go'],
    ['#reload', 'disabled', ''], ['#reload', 'class', 'tool bevel'],
    ['#stop', 'disabled', ''], ['#stop', 'aria-label', 'Stop loading'],
    ['#search-form', 'aria-label', 'Web search'],
    ['#search', 'type', 'search'], ['#search', 'placeholder', 'Search Google'], ['#search', 'aria-label', 'Search Google'],
    ['#search-button', 'form', 'search-form'], ['#search-button', 'type', 'submit'],
    ['#search-options', 'data-menu', 'search'], ['#search-options', 'class', 'tool bevel drop-arrow'],
    ['.menu-bar', 'tag', 'nav'], ['.menu-bar', 'aria-label', 'Browser menu'],
    ['#favorites', 'text', 'Favorites'], ['#favorites', 'aria-expanded', 'false'],
    ['#favorites', 'aria-controls', 'favorites-panel'], ['#favorites', 'disabled', null],
    ['#bookmark', 'disabled', ''], ['#bookmark', 'aria-label', 'Add current page to Favorites'],
    ['#favorites-strip', 'aria-label', 'Favorite links'], ['#favorites-strip', 'children', ''],
    ['#quick-tabs', 'disabled', ''], ['#quick-tabs', 'aria-pressed', 'false'],
    ['#tabs', 'role', 'tablist'], ['#tabs', 'aria-label', 'Open tabs'], ['#tabs', 'children', ''],
    ['#new-tab', 'disabled', null], ['#new-tab', 'aria-label', 'New Tab'],
    ['.command-bar', 'aria-label', 'Page commands'],
    ['#home', 'aria-label', 'Open home in a new tab'], ['#home', 'disabled', null],
    ['#feeds', 'disabled', ''], ['#feeds', 'aria-label', 'Feeds (not available)'],
    ['#mail', 'disabled', ''], ['#mail', 'aria-label', 'Read mail (not available)'],
    ['#print', 'disabled', ''], ['#print', 'class', 'tool flat'],
    ['#toolbar-help', 'data-menu', 'help'], ['#toolbar-help', 'aria-haspopup', 'menu'],
    ['#appearance-settings', 'hidden', ''], ['#appearance-settings', 'class', 'command-panel'],
    ['#appearance-settings > label', 'for', 'interface-size'], ['#appearance-settings > label', 'text', 'Interface size'],
    ['#close-appearance', 'aria-label', 'Close interface settings'],
    ['#find-bar', 'hidden', ''], ['#find-bar', 'role', 'search'], ['#find-text', 'aria-label', 'Find on this page'],
    ['#find-previous', 'text', 'Previous'], ['#find-next', 'text', 'Next'], ['#find-count', 'aria-live', 'polite'],
    ['#find-count', 'text', ''], ['#find-close', 'aria-label', 'Close the find bar'],
    ['#favorites-panel', 'hidden', ''], ['#favorites-panel', 'tag', 'aside'],
    ['#favorites-panel h2', 'text', 'Favorites'], ['#close-favorites', 'aria-label', 'Close Favorites'],
    ['#favorite-editor', 'hidden', ''], ['#favorite-editor', 'role', 'dialog'],
    ['#favorite-editor', 'aria-labelledby', 'favorite-editor-heading'], ['#favorite-name', 'type', 'text'],
    ['#viewport', 'tag', 'main'], ['#viewport', 'aria-label', 'Page content'],
    ['#viewport', 'children', 'section section section'],
    ['#start', 'hidden', null], ['#start h1', 'text', 'What do you want to do next?'],
    ['#reopen', 'disabled', ''], ['#reopen', 'text', 'Reopen closed tabs'],
    ['#reopen-session', 'disabled', ''], ['#reopen-session', 'text', 'Reopen last session'],
    ['.start-column:first-child', 'children', 'button p button p button div'],
    ['.start-column:first-child > p', 'text', "View tabs that you've closed since starting Wanderpane."],
    ['#reopen-session + p', 'text', 'Open the tabs you had when Wanderpane last closed.'],
    ['#start-favorites', 'text', 'Open Favorites'], ['#start-favorites', 'disabled', null],
    ['.start-column:nth-child(2)', 'children', 'h2 form'],
    ['.start-column:nth-child(2) > h2', 'text', 'Search the web'],
    ['#start-search-form', 'aria-label', 'Search from new tab'],
    ['#start-search-form', 'children', 'label input button'],
    ['#start-search-form > label', 'class', 'visually-hidden'],
    ['#start-search-form > label', 'for', 'start-search'],
    ['#start-search', 'placeholder', 'Search Google or enter an address'],
    ['#start-search-form > button', 'type', 'submit'], ['#start-search-form > button', 'text', 'Go'],
    ['#start-search-form > button', 'class', null], ['#start-search-form > button', 'id', null],
    ['#overview', 'hidden', ''], ['#overview h1', 'text', 'Quick Tabs'], ['#overview-list', 'children', ''],
    ['#error', 'hidden', ''], ['#error', 'class', 'error-page'],
    ['#error h1', 'text', 'Wanderpane cannot display the webpage'],
    ['#error-detail', 'text', ''], ['#retry', 'text', 'Try again'], ['#retry', 'class', 'tool labeled'],
    ['#status', 'role', 'status'], ['#status', 'text', 'Done'],
    ['.status-segments', 'children', 'i i i i i span span label'],
    ['#internet-zone', 'text', 'Internet'],
    ['#scheme', 'hidden', ''], ['#scheme', 'text', ''],
    ['#zoom-control', 'aria-label', 'Page zoom'],
    ['#zoom', 'disabled', ''], ['#zoom', 'aria-label', 'Page zoom'],
  ])js");
  // With this many rows, the indented dump is what tells which ones failed; the comparison itself
  // just says that the list isn't empty.
  EXPECT_EQ(wrong, Json::array()) << wrong.dump(1);
}

TEST(FoundationDocument, MenuButtonsUnderlineTheirLetter) {
  Harness h;
  // One row per button, in document order, so the comparison below also fixes their number and
  // sequence. The columns are place, full text, `data-menu`, underlined letters, text before the
  // underline, id, and the two ARIA attributes. Several `u` elements would be joined by commas, so
  // a second underline shows up as "a,b". `b.id` gives '' for a button without an id.
  Json menus = h.eval(R"js(
    const doc = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
    return [...doc.querySelectorAll('.menu-bar > button, .command-menu')].map(b => [
      b.closest('.menu-bar') ? 'bar' : 'command', b.textContent, b.getAttribute('data-menu'),
      [...b.querySelectorAll('u')].map(u => u.textContent).join(),
      b.firstChild.nodeType === Node.TEXT_NODE ? b.firstChild.textContent : '',
      b.id, b.getAttribute('aria-haspopup'), b.getAttribute('aria-expanded')]);
  )js");
  // "Favorites" shows the split: its underlined letter is "a" and the text before it "F", while
  // "File" begins with its underline and so has '' there. The two "Tools" buttons share text and
  // `data-menu` but not their letter: "T" in the menu bar, "o" in the command bar. The full text
  // in the second column proves that marking the letter hasn't broken the word.
  Json expected = Json::parse(R"([
    ["bar", "File", "file", "F", "", "", "menu", "false"],
    ["bar", "Edit", "edit", "E", "", "", "menu", "false"],
    ["bar", "View", "view", "V", "", "", "menu", "false"],
    ["bar", "Favorites", "favorites", "a", "F", "", "menu", "false"],
    ["bar", "Tools", "tools", "T", "", "", "menu", "false"],
    ["bar", "Help", "help", "H", "", "", "menu", "false"],
    ["command", "Page", "page", "P", "", "", "menu", "false"],
    ["command", "Safety", "safety", "S", "", "", "menu", "false"],
    ["command", "Tools", "tools", "o", "T", "", "menu", "false"]
  ])");
  EXPECT_EQ(menus, expected);
}

TEST(FoundationDocument, SelectOptions) {
  Harness h;
  // Reads the `selected` attribute, not the property, because a browser selects the first option
  // by itself when none is marked, and the property would report that as if it were in the source.
  // The child combinator counts direct options alone, so wrapping them in an `optgroup` would
  // empty the list.
  Json selects = h.eval(R"js(
    const doc = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
    const options = (id) => [...doc.querySelectorAll('#' + id + ' > option')].map(o =>
        [o.getAttribute('value'), o.textContent, o.hasAttribute('selected')]);
    return {size: options('interface-size'), zoom: options('zoom'), zoomValue: doc.querySelector('#zoom').value};
  )js");
  // None is marked here, so a freshly parsed list stands at its first option, "auto". Putting
  // another option first would change the initial choice.
  EXPECT_EQ(selects["size"], Json::parse(R"([["auto","Automatic",false],["100","100%",false],["125","125%",false],
                                             ["150","150%",false],["175","175%",false]])"));
  // The values are compared as strings, in order: "1" would not match "1.0". The mark on "1" is
  // needed because it is third; without it the list would start at "0.5".
  EXPECT_EQ(selects["zoom"], Json::parse(R"([["0.5","50%",false],["0.75","75%",false],["1","100%",true],
                                             ["1.25","125%",false],["1.5","150%",false],["2","200%",false]])"));
  // The value the parsed list really has, which confirms that the mark above takes effect.
  EXPECT_EQ(selects["zoomValue"], "1");
}

TEST(FoundationDocument, EveryIdIsUnique) {
  Harness h;
  // `indexOf` finds the first place of an id, so the filter keeps each later occurrence: a, b, a
  // gives [a]. This matters to the tests above as well, since `querySelector` takes the first
  // match and would never look at a second element with the same id.
  Json duplicates = h.eval(R"js(
    const doc = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
    const ids = [...doc.querySelectorAll('[id]')].map(e => e.id);
    return ids.filter((id, i) => ids.indexOf(id) !== i);
  )js");
  // On failure the list names the repeated ids, one entry for each extra use.
  EXPECT_EQ(duplicates, Json::array());
}
