// The context-menu script of every page view, under a real right click. Real pointer input
// goes to whatever window is on top of the display, so these tests run one at a time.
#include "pages_support.h"

using namespace pages_testing;

namespace {

const Json kOk = {{"ok", nullptr}};
constexpr const char* kGif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";

}  // namespace

// A real right click, on a page view laid over the page area.
class PagesContextMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string style =
        "<style>body{margin:0;font:16px sans-serif} .box{position:absolute;left:20px;width:240px;height:30px;"
        "margin:0;padding:0;border:0}</style>";
    std::string body = style +
                       "<div class=box id=plain style='top:10px'>Plain page text</div>"
                       "<a class=box id=link href='/elsewhere' style='top:50px'><span id=inner>A link</span></a>"
                       "<img class=box id=image style='top:90px' src='" + std::string(kGif) + "'>"
                       "<input class=box id=field style='top:130px' value='field'>"
                       "<textarea class=box id=area style='top:170px'>area</textarea>"
                       "<div class=box id=editable contenteditable style='top:210px'>Edit me</div>"
                       "<div class=box id=selected style='top:250px'>Selected words here</div>";
    serve(h, "/menu", "Menu", body);
    serve(h, "/own", "Own",
          "<script>document.addEventListener('contextmenu', e => { e.preventDefault(); "
          "window.__own = (window.__own || 0) + 1; });</script><div class=box id=plain style='top:10px'>Own menu</div>" +
              style);
    ASSERT_TRUE(open_loaded(h, 100, "/menu"));
    ASSERT_EQ(present(h, 100, viewport(0, 100, 600, 400)), kOk);
    ASSERT_TRUE(h.wait_until([&] { return allocated(h, 100, 0, 100, 600, 400); }));
    g_signal_connect(h.native(label(100)), "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
                       ++*static_cast<int*>(data);
                       return TRUE;  // counted, not shown
                     }),
                     &engine_menus);
    h.record_events();
  }

  // Right-clicks the middle of the element; answers once the click has had its effect.
  void right_click(const std::string& id) {
    Json rect = h.eval(label(100), "const r = document.getElementById('" + id +
                                       "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
    ASSERT_TRUE(rect.is_array());
    GtkAllocation page = h.allocation(label(100));
    int before_menus = engine_menus;
    size_t before_context = h.events("browser:context").size();
    // The click must land in the page view, not in the chrome under it.
    h.eval(label(100), "window.__hovered = null; addEventListener('mousemove', (e) => { window.__hovered = e.target.id; }, {once: true});");
    ASSERT_TRUE(move_in_window(h, page.x + rect[0].get<int>(), page.y + rect[1].get<int>()));
    ASSERT_TRUE(h.wait_js(label(100), "window.__hovered !== null", 5s)) << "the pointer never reached the page";
    ASSERT_TRUE(click(3));
    h.wait_until([&] {
      return engine_menus > before_menus || h.events("browser:context").size() > before_context ||
             h.eval(label(100), "return window.__own || 0;") != 0;
    }, 5s);
    h.pump(150ms);
  }

  Harness h;
  int engine_menus = 0;
};

TEST_F(PagesContextMenu, PlainTextAsksTheChrome) {
  right_click("plain");
  EXPECT_EQ(h.events("browser:context"), Json::array({100}));
  EXPECT_EQ(engine_menus, 0);
  EXPECT_EQ(engine_uri(h, 100), h.server().url("/menu"));
}

TEST_F(PagesContextMenu, ContentWithAMenuOfItsOwnKeepsTheEngines) {
  int expected = 0;
  for (std::string id : {"link", "inner", "image", "field", "area", "editable"}) {
    SCOPED_TRACE(id);
    right_click(id);
    EXPECT_EQ(engine_menus, ++expected);
    EXPECT_EQ(h.events("browser:context"), Json::array());
  }
  EXPECT_EQ(h.server().hits("/elsewhere"), 0);
}

// On a fresh page: a right click that moves the focus out of an editable element first
// clears the selection, and the script then rightly sees none.
TEST_F(PagesContextMenu, SelectedTextKeepsTheEngines) {
  h.eval(label(100), R"js(
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('selected'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  )js");
  right_click("selected");
  EXPECT_EQ(engine_menus, 1);
  EXPECT_EQ(h.events("browser:context"), Json::array());
}

TEST_F(PagesContextMenu, PageThatHandlesTheMenuItself) {
  ASSERT_EQ(h.invoke("navigate_page", {{"id", 100}, {"action", "load"}, {"url", h.server().url("/own")}}), kOk);
  ASSERT_TRUE(wait_loaded(h, 100, h.server().url("/own")));
  right_click("plain");
  EXPECT_EQ(h.eval(label(100), "return window.__own;"), 1);
  EXPECT_EQ(h.events("browser:context"), Json::array());
  EXPECT_EQ(engine_menus, 0);
}
