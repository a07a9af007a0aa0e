/*
 * Drawing happens on an enlarged cairo surface, and resolve() averages each block of samples into
 * one pixel of a straight-alpha image. The free functions need only such images: enlarge() repeats
 * pixels and composite() blends one image over another. Pixel (x, y) starts at byte (y * width +
 * x) * 4, in r, g, b, a order.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace artgen {

Canvas::Canvas(int width, int height, int factor)
    : width_(width), height_(height), factor_(factor) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * factor, height * factor);
  cr_ = cairo_create(surface_);
  // cairo_create returns a context in an error state rather than null, also for a failed surface,
  // so this check covers both calls.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo_create failed");
  cairo_scale(cr_, factor, factor);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Image Canvas::resolve() const {
  cairo_surface_flush(surface_);
  const auto* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const int samples = factor_ * factor_;
  Image out{width_, height_, std::vector<std::uint8_t>(std::size_t(width_) * height_ * 4)};
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Average premultiplied samples, then divide the alpha back out.
      std::uint32_t sum[4] = {0, 0, 0, 0};  // a, r, g, b
      for (int sy = 0; sy < factor_; ++sy) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + std::size_t(y * factor_ + sy) * stride);
        for (int sx = 0; sx < factor_; ++sx) {
          const std::uint32_t p = row[x * factor_ + sx];
          sum[0] += p >> 24;
          sum[1] += (p >> 16) & 0xff;
          sum[2] += (p >> 8) & 0xff;
          sum[3] += p & 0xff;
        }
      }
      auto* px = &out.rgba[(std::size_t(y) * width_ + x) * 4];
      // With factor 4, 8 of 16 samples in opaque red sum to 2040 for alpha and for red. Alpha is
      // 127.5, stored as 128, and red is 127.5 * 255 / 127.5 = 255, so edges keep their full
      // colour.
      const double alpha = double(sum[0]) / samples;
      px[3] = std::uint8_t(std::lround(alpha));
      if (px[3] == 0) continue;  // fully transparent pixels stay 0,0,0,0: smaller files
      for (int c = 0; c < 3; ++c) {
        const double straight = double(sum[c + 1]) / samples * 255.0 / alpha;
        px[c] = std::uint8_t(std::clamp(std::lround(straight), 0L, 255L));
      }
    }
  }
  return out;
}

Image enlarge(const Image& image, int factor) {
  Image out{image.width * factor, image.height * factor, {}};
  out.rgba.resize(std::size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      std::copy_n(&image.rgba[(std::size_t(y / factor) * image.width + x / factor) * 4], 4,
                  &out.rgba[(std::size_t(y) * out.width + x) * 4]);
  return out;
}

void composite(Image& base, const Image& top, int x0, int y0) {
  for (int y = 0; y < top.height; ++y) {
    for (int x = 0; x < top.width; ++x) {
      const int bx = x0 + x, by = y0 + y;
      // Parts of top outside base are clipped, so x0 and y0 may be negative.
      if (bx < 0 || by < 0 || bx >= base.width || by >= base.height) continue;
      const auto* s = &top.rgba[(std::size_t(y) * top.width + x) * 4];
      auto* d = &base.rgba[(std::size_t(by) * base.width + bx) * 4];
      const double sa = s[3] / 255.0, da = d[3] / 255.0;
      // Colours are weighted by alpha, then divided by the combined alpha: white at 128 over
      // opaque black gives 128. Two transparent pixels would divide by zero, hence the test below.
      const double oa = sa + da * (1 - sa);
      for (int c = 0; c < 3; ++c)
        d[c] = oa == 0 ? 0
                       : std::uint8_t(std::lround((s[c] * sa + d[c] * da * (1 - sa)) / oa));
      d[3] = std::uint8_t(std::lround(oa * 255));
    }
  }
}

}  // namespace artgen
