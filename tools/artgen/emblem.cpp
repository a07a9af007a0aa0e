// The browser emblem: a blue glass globe with meridians, circled by a gold swoosh that runs
// behind it at the top and in front of it at the bottom. Drawn in a unit square scaled to
// `size`; line weights have pixel floors so the 16-pixel version still reads.
#include "icons.h"

#include <algorithm>
#include <cmath>

namespace artgen {
namespace {

constexpr double kCentreX = 0.5, kCentreY = 0.52, kRadius = 0.39;
constexpr double kTilt = -0.42;  // radians: the swoosh climbs to the right

// The swoosh: between an outer and an inner ellipse, thicker at the front.
void swoosh_path(cairo_t* cr, double size) {
  const double floor_px = 1.3 / size;
  const double rx = 0.50, ry = 0.20;
  const double front = std::max(0.085, 2.0 * floor_px), side = std::max(0.03, floor_px);
  cairo_save(cr);
  cairo_translate(cr, kCentreX, kCentreY);
  cairo_rotate(cr, kTilt);
  ellipse(cr, 0, 0, rx, ry);
  ellipse(cr, 0, -(front - side) / 2, rx - side, ry - (front + side) / 2);
  cairo_restore(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);  // the fill rule is not saved state here
}

// Clips to the half plane behind (top) or in front of (bottom) the swoosh's long axis.
void clip_half(cairo_t* cr, bool front) {
  cairo_save(cr);
  cairo_translate(cr, kCentreX, kCentreY);
  cairo_rotate(cr, kTilt);
  cairo_rectangle(cr, -1, front ? 0 : -1, 2, 1);
  cairo_restore(cr);
  cairo_clip(cr);
}

void fill_swoosh(cairo_t* cr, double size, bool front) {
  cairo_save(cr);
  clip_half(cr, front);
  swoosh_path(cr, size);
  if (front)
    set_linear(cr, 0.1, 0.3, 0.9, 0.9, {{0.0, rgb(0xfff0a0)}, {0.45, rgb(0xf7c43a)}, {1.0,
               rgb(0xc98208)}});
  else
    set_linear(cr, 0.1, 0.3, 0.9, 0.7, {{0.0, rgb(0xd89a1c)}, {1.0, rgb(0x9a6206)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, std::max(0.006, 0.5 / size));
  set_color(cr, rgb(0x8a5604, front ? 0.9 : 0.6));
  cairo_stroke(cr);
  if (front && size >= 24) {
    // A glint running along the near edge of the swoosh.
    cairo_save(cr);
    cairo_translate(cr, kCentreX, kCentreY);
    cairo_rotate(cr, kTilt);
    cairo_scale(cr, 0.47, 0.165);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, kPi * 0.25, kPi * 0.75);
    cairo_restore(cr);
    cairo_set_line_width(cr, 0.012);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set_color(cr, white(0.55));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void globe_lines(cairo_t* cr, double size) {
  const double line = std::max(0.012, 0.75 / size);
  cairo_save(cr);
  cairo_arc(cr, kCentreX, kCentreY, kRadius, 0, 2 * kPi);
  cairo_clip(cr);
  cairo_set_line_width(cr, line);
  set_color(cr, white(size < 24 ? 0.32 : 0.38));
  // Meridians: ellipses of shrinking width; the small emblem keeps only the middle one.
  const std::initializer_list<double> widths = {0.16, 0.31};
  for (double w : widths) {
    if (size < 24 && w > 0.2) continue;
    ellipse(cr, kCentreX, kCentreY, kRadius * w / 0.31 * 0.78, kRadius);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, kCentreX, kCentreY - kRadius);
  cairo_line_to(cr, kCentreX, kCentreY + kRadius);
  cairo_stroke(cr);
  // Parallels.
  for (double t : {-0.5, 0.0, 0.5}) {
    if (size < 24 && t != 0.0) continue;
    const double y = kCentreY + t * kRadius;
    const double half = kRadius * std::sqrt(1 - t * t);
    cairo_move_to(cr, kCentreX - half, y);
    cairo_line_to(cr, kCentreX + half, y);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void globe(cairo_t* cr, double size) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, kCentreX, kCentreY, kRadius, 0, 2 * kPi);
  set_elliptic(cr, kCentreX - 0.12, kCentreY - 0.16, 0.62, 0.62,
               {{0.0, rgb(0xb8e4ff)}, {0.3, rgb(0x4aa0f0)}, {0.7, rgb(0x1659c8)}, {1.0,
                rgb(0x0a3286)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, std::max(0.012, 0.9 / size));
  set_color(cr, rgb(0x0a2e74));
  cairo_stroke(cr);
  globe_lines(cr, size);
  // Glow at the lower edge and gloss on the upper half.
  cairo_save(cr);
  cairo_arc(cr, kCentreX, kCentreY, kRadius, 0, 2 * kPi);
  cairo_clip(cr);
  set_elliptic(cr, kCentreX, kCentreY + kRadius, kRadius * 0.9, kRadius * 0.5,
               {{0.0, rgb(0x7fe0ff, 0.7)}, {1.0, rgb(0x7fe0ff, 0.0)}});
  cairo_paint(cr);
  cairo_restore(cr);
  ellipse(cr, kCentreX, kCentreY - kRadius * 0.45, kRadius * 0.72, kRadius * 0.5);
  set_vertical(cr, kCentreY - kRadius * 0.95, kCentreY,
               {{0.0, white(0.8)}, {1.0, white(0.04)}});
  cairo_fill(cr);
}

}  // namespace

void draw_emblem(cairo_t* cr, double size) {
  cairo_save(cr);
  cairo_scale(cr, size, size);
  fill_swoosh(cr, size, false);
  globe(cr, size);
  fill_swoosh(cr, size, true);
  cairo_restore(cr);
}

}  // namespace artgen
