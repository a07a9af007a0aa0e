// The last run's picture of the chrome, kept in the cache folder: shown the moment the window
// appears, long before the engine's web process can draw the live chrome, and taken away once
// the live chrome has painted the same pixels over it. Only the chrome's own parts are kept:
// the page area is a flat fill, so nothing a page or the start page showed comes back.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// What a picture must match to be shown. The look (the chrome's interface size and bars) is
// only known once the live chrome runs: a picture whose look the chrome then leaves is removed.
struct PictureKey {
  std::string version;
  int width = 0, height = 0;  // the chrome view's size, logical pixels
  int scale = 1;              // device pixels per logical pixel
  int dpi = 0;                // the screen's font resolution, which the chrome's text follows
  bool operator==(const PictureKey&) const = default;
};

// A picture as stored: its key, the look it was taken with, and ARGB32 pixels (premultiplied,
// rows of width × scale × 4 bytes).
struct StoredPicture {
  PictureKey key;
  std::string look;
  std::string pixels;
};

// The file's bytes, and back; a file of another key, of the wrong length or otherwise damaged
// reads as nothing.
std::string encode_picture(const StoredPicture& picture);
std::optional<StoredPicture> decode_picture(std::string_view bytes, const PictureKey& expected);

// Where a window's picture is kept in `folder`.
std::string picture_file(const std::string& folder, const std::string& window_label);

// Starts reading `file` on a thread of its own, since that needs no display: the window's
// keep_chrome_picture then takes the bytes instead of reading the file itself.
void read_picture_ahead(const std::string& file);

// The key a window of `width` × `height` would have now on the default screen.
PictureKey current_picture_key(const std::string& version, int width, int height);

struct PictureSetup {
  std::string file;            // empty: no picture is kept
  std::string survey_script;   // see Config::chrome_picture
  std::string watch_script;
  bool may_take = true;        // this run's chrome starts blank (no addresses to open)
};

// Wires the window's own view: shows the stored picture over it now when it matches, takes a
// new one when the chrome's document first loads, and follows the chrome's look.
void keep_chrome_picture(GtkOverlay* overlay, WebKitWebView* native, const PictureSetup& setup, PictureKey key);

// The picture shown over the overlay's chrome, if any (tests ask).
GtkWidget* shown_chrome_picture(GtkOverlay* overlay);

}  // namespace shell
