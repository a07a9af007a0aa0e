// The page host's own items in the engine's context menu, and the page commands beside them,
// under real clicks and keys: a link opened in a background tab, a search for the selected
// text, links, images and pages saved where the chooser says, and a page's source as text.
#include <atomic>

#include "chrome_driver.h"
#include "downloads_support.h"
#include "engine_menu.h"
#include "save_chooser.h"

using namespace features;
using chrome_testing::NavigationRecorder;
using chrome_testing::skip_chrome_navigations;
using downloads_testing::attachment;
using downloads_testing::DownloadServer;
using downloads_testing::PrivateHome;

namespace {

constexpr const char* kPage = "page-1";
constexpr const char* kSearch = "https://www.google.com/search?q=";
constexpr unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                  0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
                                  0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
                                  0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The page's source exactly as served: a script that would show it ran, and markup.
constexpr const char* kArticle =
    "<!doctype html><html><head><title>Article</title><style>body{margin:0}"
    " a,img,p{display:block;width:300px;height:50px;margin:0 0 10px}</style>"
    "<script>fetch('/ran'); addEventListener('load', () => { document.title = 'ran'; });</script></head><body>"
    "<a id=next href='/next'>Next page</a><a id=other href='/other'>Other page</a>"
    "<a id=script href='javascript:void(0)'>Script</a>"
    "<a id=notes href='NOTES'>Notes</a><a id=broken href='BROKEN'>Broken</a>"
    "<img id=picture src='/picture.png'><p id=words>Some <b>bold</b> words</p></body></html>";

std::string page_uri(Harness& h, const std::string& label) {
  WebKitWebView* view = h.native(label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

// Every page view but `shown` exists hidden, and `shown` is shown.
bool page_views_hidden_but(Harness& h, const std::string& shown) {
  for (const auto& [label, view] : h.app().views())
    if (label.starts_with("page-") && h.visible(label) != (label == shown)) return false;
  return h.native("page-" + std::to_string(h.eval("return Math.max(...[...document.querySelectorAll('#tabs .tab')]"
                                                  ".map((t) => Number(t.dataset.id)));").get<int>())) != nullptr;
}

std::vector<int> tab_ids(Harness& h) { return chrome_testing::tab_ids(h); }

int current_id(Harness& h) { return chrome_testing::current_id(h); }

// What a page view was given as its document, as the engine holds it.
std::string document_data(Harness& h, const std::string& label) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(h.native(label));
  if (!resource) return "<no document>";
  struct Read {
    bool done = false;
    std::string text;
  } read;
  webkit_web_resource_get_data(resource, nullptr, [](GObject* object, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<Read*>(data);
    gsize size = 0;
    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(object), result, &size, nullptr);
    if (bytes) read->text.assign(reinterpret_cast<char*>(bytes), size);
    g_free(bytes);
    read->done = true;
  }, &read);
  h.wait_until([&] { return read.done; }, 5s);
  return read.text;
}

// Answers the chooser's question before it replaces a file with real keys. The question
// runs a loop of its own inside the chooser's handler, so the answer comes from a source
// that loop runs: the test itself waits inside it meanwhile.
class ConfirmationAnswer {
 public:
  explicit ConfirmationAnswer(std::string keys) : keys_(std::move(keys)) {
    source_ = g_timeout_add(100, &ConfirmationAnswer::tick, this);
  }
  ~ConfirmationAnswer() {
    if (source_) g_source_remove(source_);
  }
  ConfirmationAnswer(const ConfirmationAnswer&) = delete;
  bool answered() const { return answered_; }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<ConfirmationAnswer*>(data);
    if (++self->ticks_ > 100) {
      self->source_ = 0;
      return G_SOURCE_REMOVE;
    }
    GtkWindow* question = shown_confirmation();
    if (!question || !gtk_window_is_active(question)) return G_SOURCE_CONTINUE;
    self->answered_ = xdotool("key --clearmodifiers " + self->keys_);
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::string keys_;
  guint source_ = 0;
  int ticks_ = 0;
  bool answered_ = false;
};

class FeaturesLinkMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XDOTOOL();
    ASSERT_TRUE(display.ok());
    downloads_testing::set_xdg_download_dir(h, folder);
    serve_pages(h);
    h.server().route("/picture.png", [](auto&, auto&) {
      return testing_support::Response{200, "image/png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)};
    });
    h.server().route("/ran", [this](auto&, auto&) {
      ++ran;
      return testing_support::Response{200, "text/plain", "ran"};
    });
    files.serve("/notes", attachment("notes.txt", "the notes"));
    downloads_testing::Body broken = attachment("broken.bin", std::string(4096, 'b'));
    broken.held_after = 1024;
    files.serve("/broken", broken);
    h.server().route("/article", [this](auto&, auto&) {
      std::string html = kArticle;
      for (auto [mark, path] : {std::pair{"NOTES", "/notes"}, std::pair{"BROKEN", "/broken"}})
        html.replace(html.find(mark), std::string(mark).size(), files.url(path));
      return testing_support::Response{200, "text/html", html};
    });
    ASSERT_TRUE(window_active(h));
    ASSERT_TRUE(load(h, h.server().url("/article"), "ran - Wanderpane"));
    ASSERT_TRUE(page_placed_over_area(h, kPage));
    ASSERT_TRUE(h.wait_js(kPage, "document.images[0].complete && document.images[0].naturalWidth === 1"));
    view = h.app().find(kPage);
    ASSERT_TRUE(view);
  }

  std::string article_source() const {
    std::string html = kArticle;
    for (auto [mark, path] : {std::pair{"NOTES", "/notes"}, std::pair{"BROKEN", "/broken"}})
      html.replace(html.find(mark), std::string(mark).size(), files.url(path));
    return html;
  }

  // A real right click on an element of the first tab's page, and the engine's menu it opens,
  // once the click itself no longer counts as the user's gesture.
  GtkMenu* open_menu_on(const std::string& element) {
    if (!real_click_in_page(h, kPage, element, 3)) return nullptr;
    GtkMenu* menu = engine_menu(h, kPage);
    if (menu) h.wait_until([&] { return !view->input().gesture_within(1500ms); }, 5s);
    return menu;
  }

  void close_menu(GtkMenu* menu) {
    xdotool("key Escape");
    h.wait_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 5s);
  }

  PrivateDisplay display{true};
  PrivateHome home;
  Harness h;
  DownloadServer files;
  std::string folder = home.path() + "/Fetched";
  shell::ViewRef view;
  std::atomic<int> ran{0};
};

}  // namespace

// "Open Link in New Tab" comes first and keeps the engine's items; chosen long after the
// click, it opens the link behind the current tab, beside it and after the tabs it opened so
// before; the page gets no pop-up out of it, and a script link offers no such item.
TEST_F(FeaturesLinkMenu, OpenLinkInNewTabOpensBesideAndBehind) {
  // A tab at the end, so that the opened ones go beside the first rather than last.
  ASSERT_TRUE(new_tab(h));
  click(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(page_placed_over_area(h, kPage));
  h.eval("window.__heard = []; await window.__varnelle.listen('browser:blocked', (p) => window.__heard.push(p));");

  for (const char* link : {"#next", "#other"}) {
    SCOPED_TRACE(link);
    size_t tabs = tab_ids(h).size();
    GtkMenu* menu = open_menu_on(link);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> labels = plain_labels(menu);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Open Link in New Tab");
    for (const char* kept : {"Open Link", "Open Link in New Window", "Copy Link Location"})
      EXPECT_NE(std::find(labels.begin(), labels.end(), kept), labels.end()) << kept;
    ASSERT_TRUE(choose_by_keys(h, menu, "Open Link in New Tab"));
    ASSERT_TRUE(h.wait_until([&] { return tab_ids(h).size() == tabs + 1; }));
    // The new tab's page view is made and hidden before the next menu opens.
    ASSERT_TRUE(h.wait_until([&] { return page_views_hidden_but(h, kPage); }));
    ASSERT_TRUE(page_placed_over_area(h, kPage));
  }
  EXPECT_EQ(tab_ids(h), (std::vector<int>{1, 3, 4, 2}));
  EXPECT_EQ(current_id(h), 1) << "the link waits behind the current tab";
  EXPECT_TRUE(h.wait_until([&] { return page_uri(h, "page-3") == h.server().url("/next"); })) << page_uri(h, "page-3");
  EXPECT_TRUE(h.wait_until([&] { return page_uri(h, "page-4") == h.server().url("/other"); })) << page_uri(h, "page-4");
  EXPECT_TRUE(h.visible(kPage));
  EXPECT_FALSE(h.visible("page-3"));

  // The choice was the user's, not a grant to the page.
  h.eval(kPage, "window.open('/next');");
  EXPECT_TRUE(h.wait_js("window.__heard.some((p) => p.what === 'pop-ups')", 5s));
  EXPECT_EQ(tab_ids(h).size(), 4u);

  GtkMenu* menu = open_menu_on("#script");
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> labels = plain_labels(menu);
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "Open Link in New Tab"), labels.end());
  close_menu(menu);
}

// The menu of selected text offers a search for it, shortened for the label; the search opens
// in a new tab in front, beside the current one, with the whole text asked for.
TEST_F(FeaturesLinkMenu, SelectedTextSearchesInANewTab) {
  skip_chrome_navigations(h);
  NavigationRecorder recorder;
  struct Case {
    std::string text;   // what the paragraph holds, all of it selected
    std::string label;  // the item
    std::string query;  // what the search asks for
  };
  const std::vector<Case> cases = {
      {"lighthouse", "Search Google for \"lighthouse\"", "lighthouse"},
      {"The quick brown fox jumps over", "Search Google for \"The quick brown…\"", "The+quick+brown+fox+jumps+over"},
      {"  two\n\n   lines\t", "Search Google for \"two lines\"", "two+lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    click(h, "#tabs .tab:nth-child(1) .tab-select");
    ASSERT_TRUE(page_placed_over_area(h, kPage));
    h.eval(kPage, "const p = document.getElementById('words'); p.textContent = " + Json(c.text).dump() +
                      "; getSelection().selectAllChildren(p);");
    GtkMenu* menu = open_menu_on("#words");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> labels = plain_labels(menu);
    EXPECT_EQ(labels.back(), c.label);
    std::vector<int> before = tab_ids(h);
    size_t asked = recorder.uris().size();
    ASSERT_TRUE(choose_by_keys(h, menu, c.label));
    ASSERT_TRUE(h.wait_until([&] { return tab_ids(h).size() == before.size() + 1; }));
    int opened = 0;
    for (int id : tab_ids(h))
      if (std::find(before.begin(), before.end(), id) == before.end()) opened = id;
    EXPECT_EQ(current_id(h), opened) << "the search comes to the front";
    EXPECT_TRUE(h.wait_until([&] { return recorder.uris().size() > asked; }));
    if (recorder.uris().size() > asked) {
      EXPECT_EQ(recorder.uris().back(), kSearch + c.query);
    }
  }

  // Without a selection the menu has no search.
  h.eval(kPage, "getSelection().removeAllRanges();");
  click(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(page_placed_over_area(h, kPage));
  GtkMenu* menu = open_menu_on("#next");
  ASSERT_NE(menu, nullptr);
  for (const std::string& label : plain_labels(menu)) EXPECT_FALSE(label.starts_with("Search Google")) << label;
  close_menu(menu);
}

// Save Page As (Ctrl+S), Save Link As… and Save Image As… ask where with the chooser, in the
// download folder under the suggested plain name; a file of that name is replaced only after
// the chooser's own question says so; Cancel saves nothing; a failed save reaches the status.
TEST_F(FeaturesLinkMenu, SavingAsksWhereAndNeverReplacesUnasked) {
  ASSERT_TRUE(g_mkdir_with_parents(folder.c_str(), 0755) == 0);
  ASSERT_TRUE(g_file_set_contents((folder + "/notes.txt").c_str(), "mine", -1, nullptr));
  auto status = [&] { return text_of(h, "#status"); };
  // Where the chooser leaves the pointer a link of the page may lie, whose address the status
  // bar would show: the checks read the status with the pointer on the status bar itself.
  auto pointer_off_the_page = [&] {
    auto [x, y] = screen_centre(h, "#status");
    return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  };

  // The page, by the key, under a name typed over the offered one.
  ASSERT_TRUE(real_click_in_page(h, kPage, "#words"));
  ASSERT_TRUE(h.wait_until([&] { return has_focus(h, kPage); }));
  ASSERT_TRUE(press_keys("ctrl+s"));
  ASSERT_TRUE(chooser_has_keyboard(h));
  EXPECT_EQ(chooser_folder(), folder);
  EXPECT_EQ(chooser_name(), "article.html");
  ASSERT_TRUE(type_name_in_chooser(h, "kept.html"));
  ASSERT_TRUE(chooser_gone(h));
  ASSERT_TRUE(pointer_off_the_page());
  EXPECT_TRUE(h.wait_until([&] { return status() == "Downloaded kept.html"; }, 15s)) << status();
  EXPECT_EQ(downloads_testing::contents(folder + "/kept.html"), article_source());

  // A link whose file exists: the chooser asks, and "Cancel" there, then in the chooser, keeps it.
  GtkMenu* menu = open_menu_on("#notes");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose_by_keys(h, menu, "Save Link As…"));
  ASSERT_TRUE(chooser_has_keyboard(h));
  EXPECT_EQ(chooser_name(), "notes.txt");
  {
    ConfirmationAnswer keep("Escape");
    ASSERT_TRUE(press_in_chooser(h, "Return"));
    EXPECT_TRUE(h.wait_until([&] { return keep.answered(); }, 10s));
  }
  ASSERT_TRUE(press_in_chooser(h, "Escape"));
  ASSERT_TRUE(chooser_gone(h));
  ASSERT_TRUE(pointer_off_the_page());
  h.pump(500ms);
  EXPECT_EQ(downloads_testing::contents(folder + "/notes.txt"), "mine");
  EXPECT_EQ(downloads_testing::files_in(folder), (std::set<std::string>{"kept.html", "notes.txt"}));

  // Asked again and answered "Replace": the file is the link's.
  menu = open_menu_on("#notes");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose_by_keys(h, menu, "Save Link As…"));
  {
    ConfirmationAnswer replace("Return");
    ASSERT_TRUE(press_in_chooser(h, "Return"));
    EXPECT_TRUE(h.wait_until([&] { return replace.answered(); }, 10s));
  }
  ASSERT_TRUE(chooser_gone(h));
  ASSERT_TRUE(pointer_off_the_page());
  EXPECT_TRUE(h.wait_until([&] { return status() == "Downloaded notes.txt"; }, 15s)) << status();
  EXPECT_EQ(downloads_testing::contents(folder + "/notes.txt"), "the notes");

  // An image, cancelled in the chooser: nothing is saved and nothing reported.
  menu = open_menu_on("#picture");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose_by_keys(h, menu, "Save Image As…"));
  ASSERT_TRUE(chooser_has_keyboard(h));
  EXPECT_EQ(chooser_name(), "picture.png");
  ASSERT_TRUE(press_in_chooser(h, "Escape"));
  ASSERT_TRUE(chooser_gone(h));
  ASSERT_TRUE(pointer_off_the_page());
  h.pump(500ms);
  EXPECT_EQ(downloads_testing::files_in(folder), (std::set<std::string>{"kept.html", "notes.txt"}));
  EXPECT_EQ(status(), "Downloaded notes.txt");

  // A transfer that breaks off after the chooser: the status bar says so, no file is left.
  menu = open_menu_on("#broken");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose_by_keys(h, menu, "Save Link As…"));
  ASSERT_TRUE(press_in_chooser(h, "Return"));
  ASSERT_TRUE(chooser_gone(h));
  ASSERT_TRUE(pointer_off_the_page());
  ASSERT_TRUE(h.wait_until([&] { return files.requests("/broken") > 0; }));
  h.pump(300ms);
  files.break_off("/broken");
  EXPECT_TRUE(h.wait_until([&] { return status().starts_with("Download of broken.bin failed."); }, 15s)) << status();
  EXPECT_EQ(downloads_testing::files_in(folder), (std::set<std::string>{"kept.html", "notes.txt"}));
}

// Ctrl+U shows the page's source, as the page was served, in a new tab in front: as text, its
// script not run. An address typed there opens a page that runs as any other.
TEST_F(FeaturesLinkMenu, PageSourceOpensAsTextInANewTab) {
  ASSERT_TRUE(real_click_in_page(h, kPage, "#words"));
  ASSERT_TRUE(h.wait_until([&] { return has_focus(h, kPage); }));
  h.pump(300ms);
  int runs = ran;
  ASSERT_TRUE(press_keys("ctrl+u"));
  ASSERT_TRUE(h.wait_until([&] { return tab_ids(h).size() == 2; }));
  EXPECT_EQ(current_id(h), 2);
  std::string shown = "view-source:" + h.server().url("/article");
  ASSERT_TRUE(h.wait_until([&] { return page_uri(h, "page-2") == shown; })) << page_uri(h, "page-2");
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Done'"));
  EXPECT_TRUE(h.visible("page-2"));
  EXPECT_EQ(document_data(h, "page-2"), article_source());
  WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(h.native("page-2")));
  ASSERT_NE(response, nullptr);
  EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/plain");
  EXPECT_EQ(h.eval("return document.querySelector('#address').value;"), shown);
  h.pump(500ms);
  EXPECT_EQ(ran, runs) << "the source's script ran";
  const char* title = webkit_web_view_get_title(h.native("page-2"));
  EXPECT_NE(std::string(title ? title : ""), "ran") << "the source's script ran";
  EXPECT_EQ(h.eval(kPage, "return document.title;"), "ran") << "the page itself is left as it was";

  ASSERT_TRUE(load(h, h.server().url("/article"), "ran - Wanderpane"));
  EXPECT_EQ(page_uri(h, "page-2"), h.server().url("/article"));
  EXPECT_GT(ran, runs);
}
