// varnelle-artgen: draws the icon set, the emblem images, the start page strip and the
// packaging icons, and writes them into a source tree.
//
//   varnelle-artgen <source-dir> [--sheet <prefix>]   (writes <prefix>-1.png, -2.png, ...)
#include "files.h"
#include "icons.h"
#include "raster.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace artgen;

namespace {

// The draw function works through the canvas's cairo context, so resolve has to come after it to
// pick up the finished picture.
Image render(int w, int h, const std::function<void(cairo_t*)>& draw) {
  Canvas canvas(w, h);
  draw(canvas.cr());
  return canvas.resolve();
}

Image emblem(int size) {
  return render(size, size, [size](cairo_t* cr) { draw_emblem(cr, size); });
}

Bytes straight_rgba(const Image& image) { return image.rgba; }

// Opaque background in RGBA byte order. The cast makes the size multiplication run in size_t and
// not int.
Image blank_sheet(int w, int h) {
  Image sheet{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = 0xec, sheet.rgba[i + 1] = 0xe9, sheet.rgba[i + 2] = 0xd8;
    sheet.rgba[i + 3] = 255;
  }
  return sheet;
}

// Contact sheets of every image at 8x (nearest neighbour) on the toolbar colour, each image
// with its 1x original beside it, paged so that each sheet fits a screen.
std::vector<Image> contact_sheets(const std::vector<Image>& images) {
  constexpr int kZoom = 8, kGap = 12, kWidth = 1000, kHeight = 900;
  std::vector<Image> sheets{blank_sheet(kWidth, kHeight)};
  int x = kGap, y = kGap, row_height = 0;
  for (const auto& image : images) {
    // A cell holds the enlarged image, a 4-pixel gap and the original: a 16 by 16 icon takes 16 *
    // 9 + 4 = 148 by 128 pixels.
    const int w = image.width * (kZoom + 1) + 4, h = image.height * kZoom;
    // Wrapping moves y below the tallest image of the finished row, so it has to happen before the
    // height check that follows.
    if (x + w + kGap > kWidth) x = kGap, y += row_height + kGap, row_height = 0;
    if (y + h + kGap > kHeight) {
      sheets.push_back(blank_sheet(kWidth, kHeight));
      x = kGap, y = kGap, row_height = 0;
    }
    composite(sheets.back(), enlarge(image, kZoom), x, y);
    composite(sheets.back(), image, x + image.width * kZoom + 4, y);
    x += w + kGap;
    row_height = std::max(row_height, h);
  }
  return sheets;
}

// The address bar row as the chrome lays it out, to judge the pieces together.
Image toolbar_preview(const std::vector<IconSpec>& icons, const std::vector<Image>& images) {
  // Finds the image by its icon's index, so both vectors must keep the same order; write_all fills
  // them in step. The result refers into images and is valid only while that vector is unchanged.
  auto find = [&](const std::string& name) -> const Image& {
    for (std::size_t i = 0; i < icons.size(); ++i)
      if (icons[i].name == name) return images[i];
    throw std::runtime_error("no icon " + name);
  };
  Image bar = render(120, 34, [](cairo_t* cr) {
    set_vertical(cr, 0, 34, {{0.0, rgb(0xf4f3ee)}, {1.0, rgb(0xece9d8)}});
    cairo_paint(cr);
  });
  composite(bar, find("travel-bg"), 7, 2);
  composite(bar, find("back"), 9, 4);
  composite(bar, find("forward-disabled"), 37, 4);
  composite(bar, find("reload"), 86, 6);
  // Copied once the normal pieces are in place, so the hot ones are laid over them.
  Image hot = bar;
  composite(hot, find("travel-bg-hot"), 7, 2);
  composite(hot, find("back-hot"), 9, 4);
  composite(hot, find("forward-disabled"), 37, 4);
  composite(hot, find("reload-hot"), 86, 6);
  Image both = blank_sheet(120, 68);
  composite(both, bar, 0, 0);
  composite(both, hot, 0, 34);
  return both;
}

void write_all(const fs::path& root, const char* sheet_prefix) {
  const auto icons = icon_catalogue();
  std::vector<Image> images;
  for (const auto& icon : icons) {
    images.push_back(render(icon.width, icon.height, icon.draw));
    write_png(root / "ui/icons" / (icon.name + ".png"), images.back());
  }
  write_png(root / "ui/images/brand.png", emblem(256));
  // One 32-pixel rendering serves the raw file, two PNGs and an entry in each container.
  const Image window_icon = emblem(32);
  // The raw file has no header, so its reader must already know the size and the RGBA order.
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

  if (sheet_prefix) {
    // The preview is complete before the insert shifts the images, which would otherwise break the
    // index match with icons.
    images.insert(images.begin(), toolbar_preview(icons, images));
    images.push_back(emblem(32));
    images.push_back(emblem(64));
    const auto sheets = contact_sheets(images);
    for (std::size_t i = 0; i < sheets.size(); ++i)
      write_png(std::string(sheet_prefix) + "-" + std::to_string(i + 1) + ".png", sheets[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <source-dir> [--sheet <prefix>]\n", argv[0]);
    return 2;
  }
  const char* sheet = nullptr;
  // Stopping one short of the end keeps argv[i + 1] a real argument. A trailing --sheet without a
  // prefix is ignored, and the last of several pairs wins.
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--sheet") == 0) sheet = argv[i + 1];
  // A std::exception from drawing or writing ends the run with one line on stderr and exit code 1,
  // while wrong usage gives 2. Files written before the failure stay on disk.
  try {
    write_all(argv[1], sheet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varnelle-artgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
