// varnelle-artgen: draws the icon set, the emblem images, the start page strip and the
// packaging icons, and writes them into a source tree.
//
//   varnelle-artgen <source-dir> [--sheet <contact-sheet.png>]
#include "files.h"
#include "icons.h"
#include "raster.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace artgen;

namespace {

Image render(int w, int h, const std::function<void(cairo_t*)>& draw) {
  Canvas canvas(w, h);
  draw(canvas.cr());
  return canvas.resolve();
}

Image emblem(int size) {
  return render(size, size, [size](cairo_t* cr) { draw_emblem(cr, size); });
}

Bytes straight_rgba(const Image& image) { return image.rgba; }

// Every icon at 8x (nearest neighbour) on the toolbar colour, then a strip at 1x.
Image contact_sheet(const std::vector<IconSpec>& icons, const std::vector<Image>& images) {
  constexpr int kZoom = 8, kGap = 12, kMaxWidth = 1800;
  Image sheet{kMaxWidth, 0, {}};
  int x = kGap, y = kGap, row_height = 0;
  std::vector<std::pair<int, int>> places;
  for (const auto& image : images) {
    const int w = image.width * kZoom, h = image.height * kZoom;
    if (x + w + kGap > kMaxWidth) x = kGap, y += row_height + kGap, row_height = 0;
    places.emplace_back(x, y);
    x += w + kGap;
    row_height = std::max(row_height, h);
  }
  const int strip_y = y + row_height + kGap;
  sheet.height = strip_y + 40 + kGap;
  sheet.rgba.assign(std::size_t(sheet.width) * sheet.height * 4, 0);
  for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = 0xec, sheet.rgba[i + 1] = 0xe9, sheet.rgba[i + 2] = 0xd8, sheet.rgba[i + 3] = 255;
  }
  int strip_x = kGap;
  for (std::size_t i = 0; i < images.size(); ++i) {
    composite(sheet, enlarge(images[i], kZoom), places[i].first, places[i].second);
    composite(sheet, images[i], strip_x, strip_y);
    strip_x += images[i].width + 4;
  }
  (void)icons;
  return sheet;
}

void write_all(const fs::path& root, const char* sheet_path) {
  const auto icons = icon_catalogue();
  std::vector<Image> images;
  for (const auto& icon : icons) {
    images.push_back(render(icon.width, icon.height, icon.draw));
    write_png(root / "ui/icons" / (icon.name + ".png"), images.back());
  }
  write_png(root / "ui/images/brand.png", emblem(256));
  const Image window_icon = emblem(32);
  write_file(root / "ui/images/window-icon.rgba", straight_rgba(window_icon));
  write_png(root / "ui/images/window-icon.png", window_icon);
  write_gradient_jpeg(root / "ui/images/new-tab-top.jpg", 2, 409, 0xe8eff9, 0xfefeff);

  const Image icon128 = emblem(128);
  write_png(root / "packaging/icons/32x32.png", window_icon);
  write_png(root / "packaging/icons/128x128.png", icon128);
  write_file(root / "packaging/icons/icon.ico",
             encode_ico({emblem(16), window_icon, emblem(48), emblem(256)}));
  write_file(root / "packaging/icons/icon.icns",
             encode_icns({window_icon, icon128, emblem(256), emblem(512)}));

  if (sheet_path) {
    images.push_back(emblem(32));
    images.push_back(emblem(64));
    write_png(sheet_path, contact_sheet(icons, images));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <source-dir> [--sheet <file.png>]\n", argv[0]);
    return 2;
  }
  const char* sheet = nullptr;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--sheet") == 0) sheet = argv[i + 1];
  try {
    write_all(argv[1], sheet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varnelle-artgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
