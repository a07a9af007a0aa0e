// Supersampled cairo drawing and straight-alpha RGBA images.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace artgen {

// Straight (non-premultiplied) RGBA, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// A cairo surface drawn at `factor` times the final size and box-filtered down, so that
// edges get 16 coverage levels. Drawing code works in final-pixel units; the scale is set.
class Canvas {
 public:
  Canvas(int width, int height, int factor = 4);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  [[nodiscard]] Image resolve() const;

 private:
  int width_;
  int height_;
  int factor_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Nearest-neighbour enlargement, for contact sheets.
[[nodiscard]] Image enlarge(const Image& image, int factor);

// Alpha-composites `top` onto `base` at (x, y); both straight alpha.
void composite(Image& base, const Image& top, int x, int y);

}  // namespace artgen
