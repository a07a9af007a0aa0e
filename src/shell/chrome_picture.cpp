#include "shell/chrome_picture.h"

#include <glib/gstdio.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace shell {
namespace {

constexpr std::string_view kMagic = "varnelle chrome picture 1\n";
constexpr const char* kWorld = "varnelle-picture";
constexpr const char* kLookHandler = "varnelleLook";
constexpr const char* kStateKey = "varnelle-chrome-picture";
constexpr const char* kShownKey = "varnelle-chrome-picture-shown";  // on the overlay

std::size_t pixel_bytes(const PictureKey& key) {
  return static_cast<std::size_t>(key.width) * key.scale * key.height * key.scale * 4;
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// ---- what is shown --------------------------------------------------------------------

struct ShownPicture {
  PictureKey key;
  std::string pixels;
  cairo_surface_t* surface = nullptr;
  ~ShownPicture() {
    if (surface) cairo_surface_destroy(surface);
  }
};

cairo_surface_t* surface_over(std::string& pixels, const PictureKey& key) {
  int width = key.width * key.scale, height = key.height * key.scale;
  auto* data = reinterpret_cast<unsigned char*>(pixels.data());
  cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_surface_set_device_scale(surface, key.scale, key.scale);
  return surface;
}

// Drawn only at the size and scale it was taken at: a window the window manager made larger,
// or a screen of another scale, shows nothing of it rather than a picture that would jump.
gboolean draw_picture(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* shown = static_cast<ShownPicture*>(data);
  if (gtk_widget_get_allocated_width(widget) != shown->key.width ||
      gtk_widget_get_allocated_height(widget) != shown->key.height ||
      gtk_widget_get_scale_factor(widget) != shown->key.scale)
    return FALSE;
  cairo_set_source_surface(cr, shown->surface, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

void show_picture(GtkOverlay* overlay, StoredPicture picture) {
  auto* shown = new ShownPicture{picture.key, std::move(picture.pixels)};
  shown->surface = surface_over(shown->pixels, shown->key);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_name(area, "chrome-picture");
  gtk_widget_set_halign(area, GTK_ALIGN_FILL);
  gtk_widget_set_valign(area, GTK_ALIGN_FILL);
  g_object_set_data_full(G_OBJECT(area), "varnelle-picture", shown, [](gpointer data) { delete static_cast<ShownPicture*>(data); });
  g_signal_connect(area, "draw", G_CALLBACK(draw_picture), shown);
  gtk_overlay_add_overlay(overlay, area);
  // Keys and clicks reach the chrome's view below, which holds them until its document is live.
  gtk_overlay_set_overlay_pass_through(overlay, area, TRUE);
  g_object_set_data(G_OBJECT(overlay), kShownKey, area);
  g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer overlay) {
                     g_object_set_data(G_OBJECT(overlay), kShownKey, nullptr);
                   }),
                   overlay);
  gtk_widget_show(area);
}

// ---- what this run knows of the stored picture ----------------------------------------

// The file as this run last read or wrote it: enough to tell whether a new picture differs,
// without keeping a window's worth of pixels for the whole run.
struct KeptPicture {
  PictureKey key;
  std::string look;
  std::size_t digest = 0;
};

std::size_t digest_of(const std::string& pixels) { return std::hash<std::string_view>{}(pixels); }

KeptPicture kept(const StoredPicture& picture) { return {picture.key, picture.look, digest_of(picture.pixels)}; }

struct PictureState {
  PictureSetup setup;
  PictureKey key;
  std::optional<KeptPicture> stored;
  bool surveyed = false;
};

PictureState& state_of(WebKitWebView* native) {
  return *static_cast<PictureState*>(g_object_get_data(G_OBJECT(native), kStateKey));
}

// The file's contents, or null where it cannot be read.
GBytes* read_bytes(const std::string& file) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return nullptr;
  return g_bytes_new_take(contents, length);
}

// The reads read_picture_ahead started, by file; each is taken once.
std::mutex reads_mutex;
std::map<std::string, std::future<GBytes*>> reads_ahead;

GBytes* take_read_ahead(const std::string& file) {
  std::future<GBytes*> read;
  {
    std::lock_guard lock(reads_mutex);
    auto found = reads_ahead.find(file);
    if (found == reads_ahead.end()) return read_bytes(file);
    read = std::move(found->second);
    reads_ahead.erase(found);
  }
  return read.get();
}

std::optional<StoredPicture> read_stored(const std::string& file, const PictureKey& key) {
  GBytes* bytes = take_read_ahead(file);
  if (!bytes) return std::nullopt;
  gsize length = 0;
  const auto* contents = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  auto picture = decode_picture(std::string_view(contents, length), key);
  g_bytes_unref(bytes);
  return picture;
}

void forget_stored(PictureState& state) {
  if (!state.stored) return;
  g_unlink(state.setup.file.c_str());
  state.stored.reset();
}

void store(PictureState& state, StoredPicture picture) {
  if (state.stored && state.stored->key == picture.key && state.stored->look == picture.look &&
      state.stored->digest == digest_of(picture.pixels))
    return;
  g_autofree gchar* folder = g_path_get_dirname(state.setup.file.c_str());
  g_mkdir_with_parents(folder, 0700);
  // Atomic: a start never reads half a picture. A cache that cannot be written only costs time.
  std::string bytes = encode_picture(picture);
  if (g_file_set_contents(state.setup.file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
    state.stored = kept(picture);
  else
    forget_stored(state);
}

// What the chrome's survey answers: its look, the page area to leave out, and whether it shows
// nothing of the user's yet.
struct Survey {
  std::string look;
  double x = 0, y = 0, width = 0, height = 0;
  bool blank = false;
};

std::optional<Survey> read_survey(const std::string& json) {
  auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object() || !parsed["look"].is_string() || !parsed["blank"].is_boolean()) return std::nullopt;
  const auto& area = parsed["area"];
  if (!area.is_array() || area.size() != 4) return std::nullopt;
  for (const auto& edge : area)
    if (!edge.is_number()) return std::nullopt;
  return Survey{one_line(parsed["look"].get<std::string>()), area[0], area[1], area[2], area[3],
                parsed["blank"].get<bool>()};
}

// The snapshot as stored pixels, with each row of the page area filled by the colour just
// inside its left edge: the start page's background, gradient and all, never its content.
std::optional<StoredPicture> chrome_only(cairo_surface_t* snapshot, const PictureKey& key, const Survey& survey) {
  int width = key.width * key.scale, height = key.height * key.scale;
  StoredPicture picture{key, survey.look, std::string(pixel_bytes(key), '\0')};
  cairo_surface_t* target = surface_over(picture.pixels, key);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  bool whole = cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(target);
  if (!whole) return std::nullopt;
  int left = std::clamp(static_cast<int>(std::floor(survey.x * key.scale)), 0, width);
  int right = std::clamp(static_cast<int>(std::ceil((survey.x + survey.width) * key.scale)), left, width);
  int top = std::clamp(static_cast<int>(std::floor(survey.y * key.scale)), 0, height);
  int bottom = std::clamp(static_cast<int>(std::ceil((survey.y + survey.height) * key.scale)), top, height);
  int sample = std::min(left + key.scale, width - 1);
  auto* rows = reinterpret_cast<std::uint32_t*>(picture.pixels.data());
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = rows + static_cast<std::size_t>(y) * width;
    std::fill(row + left, row + right, row[sample]);
  }
  return picture;
}

using SurveyDone = void (*)(WebKitWebView* native, std::optional<Survey> survey, void* data);

struct SurveyCall {
  WebKitWebView* native;
  SurveyDone done;
  void* data;
};

// Once the document's images have loaded, the next animation frame paints the chrome complete;
// a task queued in that frame runs after its paint has gone to the view.
constexpr const char* kSettled = R"js(if (document.readyState !== "complete")
  await new Promise((done) => addEventListener("load", done, { once: true }));
await new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
)js";

// Runs the chrome's survey, when `settled` once the chrome has drawn what its start-up script
// built, and answers on the GUI thread.
void run_survey(WebKitWebView* native, bool settled, SurveyDone done, void* data) {
  std::string body = std::string(settled ? kSettled : "") + "return " + state_of(native).setup.survey_script + ";";
  webkit_web_view_call_async_javascript_function(
      native, body.c_str(), -1, nullptr, kWorld, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SurveyCall> call(static_cast<SurveyCall*>(data));
        g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        std::optional<Survey> survey;
        if (value && jsc_value_is_string(value)) {
          g_autofree gchar* text = jsc_value_to_string(value);
          survey = read_survey(text);
        }
        call->done(call->native, std::move(survey), call->data);
        g_object_unref(call->native);
      },
      new SurveyCall{WEBKIT_WEB_VIEW(g_object_ref(native)), done, data});
}

struct Taken {
  Survey survey;
  StoredPicture picture;
};

// The engine's process handles the survey after the snapshot: a chrome still blank and of the
// same look then was blank when the snapshot was drawn, whatever keys came meanwhile.
void on_check(WebKitWebView* native, std::optional<Survey> survey, void* data) {
  std::unique_ptr<Taken> taken(static_cast<Taken*>(data));
  if (survey && survey->blank && survey->look == taken->survey.look) store(state_of(native), std::move(taken->picture));
}

struct Pending {
  WebKitWebView* native;
  Survey survey;
  PictureKey key;
  ~Pending() { g_object_unref(native); }
};

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  cairo_surface_t* snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (!snapshot) return;
  auto picture = chrome_only(snapshot, pending->key, pending->survey);
  cairo_surface_destroy(snapshot);
  if (picture) run_survey(pending->native, false, on_check, new Taken{pending->survey, std::move(*picture)});
}

void take_picture(WebKitWebView* native, const Survey& survey) {
  PictureState& state = state_of(native);
  GtkWidget* widget = GTK_WIDGET(native);
  PictureKey key = current_picture_key(state.key.version, gtk_widget_get_allocated_width(widget),
                                       gtk_widget_get_allocated_height(widget));
  key.scale = gtk_widget_get_scale_factor(widget);
  auto* pending = new Pending{WEBKIT_WEB_VIEW(g_object_ref(native)), survey, key};
  webkit_web_view_get_snapshot(native, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                               nullptr, on_snapshot, pending);
}

// The live chrome has drawn its first frames over the picture, which can go.
void on_settled(WebKitWebView* native, std::optional<Survey> survey, void*) {
  PictureState& state = state_of(native);
  // The window may have gone meanwhile, and its overlay with it.
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(native));
  if (GtkWidget* shown = GTK_IS_OVERLAY(parent) ? shown_chrome_picture(GTK_OVERLAY(parent)) : nullptr) gtk_widget_destroy(shown);
  if (survey && state.stored && state.stored->look != survey->look) forget_stored(state);
  if (survey && survey->blank && state.setup.may_take && gtk_widget_get_realized(GTK_WIDGET(native))) take_picture(native, *survey);
}

void on_load_changed(WebKitWebView* native, WebKitLoadEvent event, gpointer) {
  PictureState& state = state_of(native);
  if (event != WEBKIT_LOAD_FINISHED || state.surveyed) return;
  state.surveyed = true;
  run_survey(native, true, on_settled, nullptr);
}

// The chrome's look changed (the interface size, a bar): the stored picture no longer matches
// what the next start will draw.
void on_look(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* native = static_cast<WebKitWebView*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(message)) return;
  g_autofree gchar* look = jsc_value_to_string(message);
  PictureState& state = state_of(native);
  if (state.stored && state.stored->look != one_line(look)) forget_stored(state);
}

void watch_look(WebKitWebView* native, const std::string& script) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(native);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kLookHandler, kWorld);
  g_signal_connect_object(manager, (std::string("script-message-received::") + kLookHandler).c_str(),
                          G_CALLBACK(on_look), native, GConnectFlags(0));
  WebKitUserScript* watch = webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, watch);
  webkit_user_script_unref(watch);
}

}  // namespace

std::string encode_picture(const StoredPicture& picture) {
  std::ostringstream out;
  out << kMagic << "version " << one_line(picture.key.version) << "\n"
      << "size " << picture.key.width << " " << picture.key.height << " " << picture.key.scale << " " << picture.key.dpi
      << "\nlook " << one_line(picture.look) << "\n\n";
  return out.str() + picture.pixels;
}

std::optional<StoredPicture> decode_picture(std::string_view bytes, const PictureKey& expected) {
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  std::size_t end = bytes.find("\n\n", kMagic.size());
  if (end == std::string_view::npos) return std::nullopt;
  std::istringstream header(std::string(bytes.substr(kMagic.size(), end + 1 - kMagic.size())));
  StoredPicture picture;
  std::string line;
  while (std::getline(header, line)) {
    std::size_t space = line.find(' ');
    std::string name = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    if (name == "version") picture.key.version = value;
    else if (name == "look") picture.look = value;
    else if (name == "size") {
      std::istringstream numbers(value);
      if (!(numbers >> picture.key.width >> picture.key.height >> picture.key.scale >> picture.key.dpi)) return std::nullopt;
    }
  }
  if (!(picture.key == expected) || picture.key.width <= 0 || picture.key.height <= 0 || picture.key.scale <= 0 ||
      picture.key.width > 16384 || picture.key.height > 16384 || picture.key.scale > 8)
    return std::nullopt;
  if (bytes.size() - (end + 2) != pixel_bytes(picture.key)) return std::nullopt;
  picture.pixels = std::string(bytes.substr(end + 2));
  return picture;
}

std::string picture_file(const std::string& folder, const std::string& window_label) {
  g_autofree gchar* file = g_build_filename(folder.c_str(), ("chrome-" + window_label + ".picture").c_str(), nullptr);
  return file;
}

void read_picture_ahead(const std::string& file) {
  std::lock_guard lock(reads_mutex);
  // A read this run never took (a build without its windows opened) is dropped, its bytes with it.
  if (auto earlier = reads_ahead.find(file); earlier != reads_ahead.end())
    if (GBytes* unread = earlier->second.get()) g_bytes_unref(unread);
  reads_ahead[file] = std::async(std::launch::async, read_bytes, file);
}

PictureKey current_picture_key(const std::string& version, int width, int height) {
  PictureKey key{version, width, height, 1, 0};
  GdkDisplay* display = gdk_display_get_default();
  if (GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr)
    key.scale = gdk_monitor_get_scale_factor(monitor);
  if (GdkScreen* screen = gdk_screen_get_default()) key.dpi = static_cast<int>(std::lround(gdk_screen_get_resolution(screen) * 100));
  return key;
}

void keep_chrome_picture(GtkOverlay* overlay, WebKitWebView* native, const PictureSetup& setup, PictureKey key) {
  if (setup.file.empty()) return;
  auto* state = new PictureState{setup, key, std::nullopt};
  g_object_set_data_full(G_OBJECT(native), kStateKey, state, [](gpointer data) { delete static_cast<PictureState*>(data); });
  if (auto stored = read_stored(setup.file, key)) {
    state->stored = kept(*stored);
    show_picture(overlay, std::move(*stored));
  }
  watch_look(native, setup.watch_script);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

GtkWidget* shown_chrome_picture(GtkOverlay* overlay) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(overlay), kShownKey));
}

}  // namespace shell
