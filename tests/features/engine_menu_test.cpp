// The engine's own context menu on a page's links and images, under a real right click and
// real keys: a choice in it is the user's act however long after the click it comes, and lets
// through the one window or file it asked for, and nothing the page asks for after it.
#include "downloads_support.h"
#include "real_input.h"
#include "engine_menu.h"
#include "save_chooser.h"

using namespace features;
using downloads_testing::attachment;
using downloads_testing::DownloadServer;
using downloads_testing::PrivateHome;

namespace {

constexpr const char* kPage = "page-1";
// A 1×1 PNG.
constexpr unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                  0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
                                  0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
                                  0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string png() { return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng); }

// The page the menus are opened on: links and images large enough to aim at.
std::string menu_page(const DownloadServer& files) {
  std::string box = "style='display:block;width:300px;height:60px;margin:0 0 10px'";
  return "<style>body{margin:0}</style>"
         "<a id=next href='/next' " + box + ">Next page</a>"
         "<a id=report href='" + files.url("/report") + "' " + box + ">Report</a>"
         "<a id=notes href='" + files.url("/notes") + "' " + box + ">Notes</a>"
         "<img id=picture src='/picture.png' " + box + ">"
         "<img id=photo src='/photo.png' " + box + ">";
}

// The events the chrome hears that tell what a page was let do or refused.
void listen_for_outcomes(Harness& h) {
  h.eval(R"js(
    window.__heard = [];
    for (const name of ["browser:open", "browser:popup", "browser:blocked", "browser:download"])
      await window.__varnelle.listen(name, (payload) => window.__heard.push({name, payload}));
  )js");
}

int heard(Harness& h, const std::string& condition) {
  return h.eval("return window.__heard.filter((e) => " + condition + ").length;").get<int>();
}

// The engine opens the window itself, without an opener: the page host's pop-up tab.
constexpr const char* kOpened = "e.name === 'browser:popup' && e.payload.opener === 1";
constexpr const char* kPopupRefused = "e.name === 'browser:blocked' && e.payload.what === 'pop-ups'";
constexpr const char* kDownloadRefused = "e.name === 'browser:download' && e.payload.state === 'blocked'";

std::string page_uri(Harness& h, const std::string& label) {
  WebKitWebView* view = h.native(label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

}  // namespace

// Each item chosen well after its right click does what it says, once: right after it, the
// page's own pop-up and download of the very same address are refused as ever.
TEST(FeaturesEngineMenu, ALateChoiceIsHonouredOnceAndThePageStaysGated) {
  PrivateDisplay display;
  PrivateHome home;
  Harness h;
  DownloadServer files;
  std::string folder = home.path() + "/Fetched";
  downloads_testing::set_xdg_download_dir(h, folder);
  serve_pages(h);
  for (const char* name : {"/picture.png", "/photo.png"})
    h.server().route(name, [](auto&, auto&) { return testing_support::Response{200, "image/png", png()}; });
  files.serve("/report", attachment("report.pdf", "the report", "application/pdf"));
  files.serve("/notes", attachment("notes.txt", "the notes"));
  h.server().route("/menus", [&](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Menus", menu_page(files))};
  });
  ASSERT_TRUE(load(h, h.server().url("/menus"), "Menus - Wanderpane"));
  ASSERT_TRUE(page_placed_over_area(h, kPage));
  ASSERT_TRUE(h.wait_js(kPage, "[...document.images].every((i) => i.complete && i.naturalWidth === 1)"));
  listen_for_outcomes(h);
  shell::ViewRef view = h.app().find(kPage);
  ASSERT_TRUE(view);

  struct Case {
    std::string element;
    std::string item;
    std::string opened;  // the new tab's address, if the choice opens one
    std::string saved;   // the file saved, if the choice saves one
    std::string contents;
    bool asks = false;  // the choice asks where first; the suggested place is taken
  };
  const std::vector<Case> cases = {
      {"#next", "Open Link in New Window", h.server().url("/next"), "", ""},
      {"#picture", "Open Image in New Window", h.server().url("/picture.png"), "", ""},
      {"#report", "Save Link As…", "", "report.pdf", "the report", true},
      {"#photo", "Save Image As…", "", "photo.png", png(), true},
      {"#notes", "Open Link", "", "notes.txt", "the notes"},
      // A choice that neither opens nor saves anything lets the page do nothing either.
      {"#next", "Copy Link Location", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item + " on " + c.element);
    int tabs = tab_count(h), opened = heard(h, kOpened), popups_refused = heard(h, kPopupRefused);
    int downloads_refused = heard(h, kDownloadRefused);
    ASSERT_TRUE(real_click_in_page(h, kPage, c.element, 3));
    GtkMenu* menu = engine_menu(h, kPage);
    ASSERT_NE(menu, nullptr);
    // Well past the second in which the right click itself counts.
    ASSERT_TRUE(h.wait_until([&] { return !view->input().gesture_within(1500ms); }, 5s));
    ASSERT_TRUE(choose_by_keys(h, menu, c.item));
    if (c.asks) {
      ASSERT_TRUE(press_in_chooser(h, "Return"));
      ASSERT_TRUE(chooser_gone(h));
    }

    std::string target = h.eval(kPage, "const e = document.querySelector(" + Json(c.element).dump() + ");"
                                       "return e.href || e.src;");
    if (!c.opened.empty()) {
      EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == tabs + 1; })) << text_of(h, "#status");
      // The new tab comes to the front.
      EXPECT_TRUE(h.wait_until([&] { return page_uri(h, current_page(h)) == c.opened; }))
          << page_uri(h, current_page(h));
    } else if (!c.saved.empty()) {
      EXPECT_TRUE(h.wait_js("document.querySelector('#status').textContent === " + Json("Downloaded " + c.saved).dump()))
          << text_of(h, "#status");
      EXPECT_EQ(downloads_testing::contents(folder + "/" + c.saved), c.contents);
    }
    // Right after, the page's own requests for the same address are its own, and refused. The
    // window comes from the harness's script, whose mark of a user gesture takes it past the
    // engine's own blocker to the page host; the download from the page's own later script,
    // which has no such mark for the engine to give its navigation.
    h.eval(kPage, "window.open(" + Json(target).dump() + ");");
    downloads_testing::run_as_page(h, kPage, "const a = document.createElement('a'); a.href = " + Json(target).dump() + ";"
                                             "a.download = ''; document.body.append(a); a.click(); a.remove();");
    EXPECT_TRUE(h.wait_until([&] { return heard(h, kPopupRefused) > popups_refused; }, 5s));
    EXPECT_TRUE(h.wait_until([&] { return heard(h, kDownloadRefused) > downloads_refused; }, 5s));
    h.pump(300ms);
    EXPECT_EQ(heard(h, kOpened), opened + (c.opened.empty() ? 0 : 1));
    EXPECT_EQ(tab_count(h), tabs + (c.opened.empty() ? 0 : 1));
    // The next menu opens on the first tab's page again.
    click(h, "#tabs .tab:nth-child(1) .tab-select");
    ASSERT_TRUE(page_placed_over_area(h, kPage));
  }
  EXPECT_EQ(downloads_testing::files_in(folder), (std::set<std::string>{"report.pdf", "photo.png", "notes.txt"}));
  EXPECT_EQ(h.eval(kPage, "return document.title;"), "Menus");
}

// A link opened in a new window from its menu takes a tab right of its page, as a link opened
// into a tab does, and comes to the front; tabs opened further right stay where they were.
TEST(FeaturesEngineMenu, ANewWindowFromTheMenuOpensBesideItsPage) {
  PrivateDisplay display;
  Harness h;
  DownloadServer files;
  serve_pages(h);
  h.server().route("/menus", [&](auto&, auto&) {
    return testing_support::Response{200, "text/html", testing_support::page("Menus", menu_page(files))};
  });
  ASSERT_TRUE(load(h, h.server().url("/menus"), "Menus - Wanderpane"));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/other"), "other - Wanderpane"));
  click(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(page_placed_over_area(h, kPage));

  ASSERT_TRUE(real_click_in_page(h, kPage, "#next", 3));
  GtkMenu* menu = engine_menu(h, kPage);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose_by_keys(h, menu, "Open Link in New Window"));
  EXPECT_TRUE(h.wait_until([&] { return tab_labels(h) == Json({"Menus", "next", "other"}); })) << tab_labels(h);
  EXPECT_TRUE(h.wait_until([&] { return current_tab_label(h) == Json("next"); })) << current_tab_label(h);
}
