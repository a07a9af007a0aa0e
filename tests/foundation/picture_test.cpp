// The chrome's picture kept between runs: taken of the chrome alone, shown at the next start
// only when it matches, taken away once the live chrome has painted, and given up when the
// chrome's look changes.
#include "support.h"

#include <filesystem>
#include <set>

#include "app/startup.h"
#include "shell/chrome_picture.h"

using namespace foundation;

namespace {

constexpr int kWidth = 1160, kHeight = 760;  // the window's configured size

// One folder for the data and the cache of every run of a test, kept across runs.
class Folders {
 public:
  Folders() {
    char pattern[] = "/tmp/varnelle-picture-XXXXXX";
    dir_ = g_mkdtemp(pattern);
    g_setenv("VARNELLE_TEST_REUSE_DIR", dir_.c_str(), TRUE);
  }
  ~Folders() {
    g_unsetenv("VARNELLE_TEST_REUSE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string pictures() const { return dir_ + "/pictures"; }
  std::string file() const { return pictures() + "/chrome-shell.picture"; }

 private:
  std::string dir_;
};

std::function<void(shell::Config&)> pictures_in(const std::string& folder) {
  return [folder](shell::Config& config) { config.chrome_picture.folder = folder; };
}

std::optional<std::string> read_file(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

GtkOverlay* overlay_of(WebKitWebView* chrome) { return GTK_OVERLAY(gtk_widget_get_parent(GTK_WIDGET(chrome))); }

// The program as started, with its windows opened but the loop not yet turned.
std::unique_ptr<shell::App> open_app(const std::string& folder) {
  shell::Builder builder = varnelle::app_builder();
  pictures_in(folder)(builder.config());
  auto built = builder.build();
  if (!built) return nullptr;
  std::unique_ptr<shell::App> app = std::move(built.value());
  app->open_windows();
  return app;
}

GtkOverlay* app_overlay(shell::App& app) {
  shell::ViewRef chrome = app.find("shell");
  return chrome ? overlay_of(chrome->native()) : nullptr;
}

void close_app(std::unique_ptr<shell::App> app) {
  app.reset();
  testing_support::pump_until([] { return false; }, 100ms);
}

}  // namespace

// The first run takes the picture once its chrome has loaded: the chrome's own parts as they
// are drawn, the page area (here the start page with its text) only a fill that repeats the
// colour at its left edge along each row.
TEST(FoundationPicture, TakenOfTheChromeOnly) {
  Folders folders;
  Harness h(pictures_in(folders.pictures()));
  ASSERT_TRUE(h.wait_until([&] { return std::filesystem::exists(folders.file()); })) << "no picture was taken";
  auto bytes = read_file(folders.file());
  ASSERT_TRUE(bytes);
  shell::PictureKey key = shell::current_picture_key(h.app().config().version, kWidth, kHeight);
  auto picture = shell::decode_picture(*bytes, key);
  ASSERT_TRUE(picture) << "the picture does not carry the window's key";
  Json area = h.eval("const r = document.getElementById('viewport').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
  ASSERT_TRUE(area.is_array());
  int left = static_cast<int>(area[0].get<double>()), top = static_cast<int>(area[1].get<double>());
  int right = static_cast<int>(area[0].get<double>() + area[2].get<double>());
  int bottom = static_cast<int>(area[1].get<double>() + area[3].get<double>());
  ASSERT_TRUE(h.eval("return document.getElementById('start').textContent.includes('What do you want to do next?')").get<bool>());
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(picture->pixels.data());
  int uneven = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (pixels[y * kWidth + x] != pixels[y * kWidth + left]) ++uneven;
  EXPECT_EQ(uneven, 0) << "the page area holds what the start page showed";
  // The chrome itself is there: the caption above the page area is not one colour.
  std::set<std::uint32_t> caption(pixels, pixels + kWidth * 20);
  EXPECT_GT(caption.size(), 10u);
}

// A picture is shown only when its program version, size, scale and font resolution are those
// of this start, and it leaves once the live chrome has painted.
TEST(FoundationPicture, ShownOnlyWhenItMatches) {
  Folders folders;
  {
    Harness first(pictures_in(folders.pictures()));
    ASSERT_TRUE(first.wait_until([&] { return std::filesystem::exists(folders.file()); }));
  }
  auto bytes = read_file(folders.file());
  ASSERT_TRUE(bytes);
  shell::PictureKey key = shell::current_picture_key("0.1.0", kWidth, kHeight);
  auto taken = shell::decode_picture(*bytes, key);
  ASSERT_TRUE(taken);

  struct Case {
    const char* name;
    std::function<void(shell::StoredPicture&)> change;
    bool shown;
  };
  const Case cases[] = {
      {"the same", [](shell::StoredPicture&) {}, true},
      {"another version", [](shell::StoredPicture& p) { p.key.version = "0.0.9"; }, false},
      {"another width", [](shell::StoredPicture& p) { p.key.width -= 1; p.pixels.resize(p.pixels.size() - p.key.height * 4); }, false},
      {"another scale", [](shell::StoredPicture& p) { p.key.scale = 2; p.pixels += p.pixels + p.pixels + p.pixels; }, false},
      {"another font resolution", [](shell::StoredPicture& p) { p.key.dpi += 100; }, false},
      {"cut short", [](shell::StoredPicture& p) { p.pixels.resize(p.pixels.size() / 2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::StoredPicture picture = *taken;
    c.change(picture);
    std::string encoded = shell::encode_picture(picture);
    ASSERT_TRUE(g_file_set_contents(folders.file().c_str(), encoded.data(), static_cast<gssize>(encoded.size()), nullptr));
    auto app = open_app(folders.pictures());
    ASSERT_TRUE(app);
    GtkOverlay* overlay = app_overlay(*app);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(shell::shown_chrome_picture(overlay) != nullptr, c.shown);
    EXPECT_TRUE(testing_support::pump_until([&] { return shell::shown_chrome_picture(overlay) == nullptr; }, 20s))
        << "the picture stayed over the live chrome";
    close_app(std::move(app));
  }
}

// The window's first frame, with the picture, is drawn before the chrome's document is asked
// for: that request starts the chrome's engine process and holds the GUI thread meanwhile.
TEST(FoundationPicture, DrawnBeforeTheChromesDocumentIsRequested) {
  Folders folders;
  {
    Harness first(pictures_in(folders.pictures()));
    ASSERT_TRUE(first.wait_until([&] { return std::filesystem::exists(folders.file()); }));
  }
  struct FirstDraw {
    bool seen = false;
    bool picture_shown = false;
    std::string chrome_uri;  // empty: not yet requested
  } first_draw;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
  guint draw = g_signal_lookup("draw", GTK_TYPE_WIDGET);
  gulong hook = g_signal_add_emission_hook(
      draw, 0,
      +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* seen = static_cast<FirstDraw*>(data);
        GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
        GtkWidget* overlay = GTK_IS_WINDOW(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
        GtkWidget* chrome = GTK_IS_OVERLAY(overlay) ? gtk_bin_get_child(GTK_BIN(overlay)) : nullptr;
        if (seen->seen || !WEBKIT_IS_WEB_VIEW(chrome)) return TRUE;
        seen->seen = true;
        seen->picture_shown = shell::shown_chrome_picture(GTK_OVERLAY(overlay)) != nullptr;
        const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(chrome));
        seen->chrome_uri = uri ? uri : "";
        return TRUE;
      },
      &first_draw, nullptr);
  auto app = open_app(folders.pictures());
  g_signal_remove_emission_hook(draw, hook);
  ASSERT_TRUE(app);
  ASSERT_TRUE(first_draw.seen) << "the window was not drawn before its document was asked for";
  EXPECT_TRUE(first_draw.picture_shown);
  EXPECT_EQ(first_draw.chrome_uri, "") << "the chrome's document was asked for before the first frame";
  const gchar* requested = webkit_web_view_get_uri(app->find("shell")->native());
  EXPECT_NE(requested, nullptr) << "the chrome's document was not asked for once the window was drawn";
  close_app(std::move(app));
}

// Choosing another interface size or hiding a bar gives the picture up: the next start would
// draw another chrome.
TEST(FoundationPicture, GivenUpWhenTheLookChanges) {
  const std::pair<const char*, const char*> changes[] = {
      {"the interface size", "const s = document.getElementById('interface-size'); s.value = '150';"
                             "s.dispatchEvent(new Event('change', {bubbles: true})); return true;"},
      {"the status bar", "document.querySelector('.status-bar').hidden = true; return true;"},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Folders folders;
    Harness h(pictures_in(folders.pictures()));
    ASSERT_TRUE(h.wait_until([&] { return std::filesystem::exists(folders.file()); }));
    ASSERT_TRUE(h.eval(change).get<bool>());
    EXPECT_TRUE(h.wait_until([&] { return !std::filesystem::exists(folders.file()); })) << "the picture stayed";
  }
}
