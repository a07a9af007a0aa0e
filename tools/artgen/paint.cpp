/*
 * Wraps cairo in helpers that set a colour or gradient as the source, add a shape to the current
 * path, or paint that path. Shape and source meet only in the state of the cairo context, so a
 * fill or stroke uses whatever was set last. Each shape opens its own sub-path, which lets several
 * be gathered and painted together. outlined_stroke and gel_fill use up the path and leave their
 * line width and source behind.
 */
#include "paint.h"

#include <cmath>

namespace artgen {

Color mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Color greyed(Color c) {
  const double luma = 0.30 * c.r + 0.59 * c.g + 0.11 * c.b;
  return {luma, luma, luma, c.a};
}

void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

namespace {
void use_pattern(cairo_t* cr, cairo_pattern_t* pattern, Stops stops) {
  for (const auto& [offset, c] : stops)
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}
}  // namespace

void set_linear(cairo_t* cr, double x0, double y0, double x1, double y1, Stops stops) {
  use_pattern(cr, cairo_pattern_create_linear(x0, y0, x1, y1), stops);
}

void set_vertical(cairo_t* cr, double y0, double y1, Stops stops) {
  set_linear(cr, 0, y0, 0, y1, stops);
}

void set_radial(cairo_t* cr, double cx, double cy, double r, Stops stops) {
  use_pattern(cr, cairo_pattern_create_radial(cx, cy, 0, cx, cy, r), stops);
}

void set_elliptic(cairo_t* cr, double cx, double cy, double rx, double ry, Stops stops) {
  cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, cx, cy);
  cairo_matrix_scale(&m, rx, ry);
  // A pattern matrix maps user space to pattern space, hence the inversion; rx and ry must not be
  // zero. With cx = 8 and rx = 10, x = 18 maps to 1, the last stop.
  cairo_matrix_invert(&m);
  cairo_pattern_set_matrix(pattern, &m);
  use_pattern(cr, pattern, stops);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  // The path survives the restore but the scale does not, so a later stroke keeps an even width.
  cairo_restore(cr);
}

void star_path(cairo_t* cr, double cx, double cy, double outer, double inner, int points) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    // Starts straight up; five points give ten vertices 36 degrees apart.
    const double angle = -kPi / 2 + i * kPi / points;
    const double r = i % 2 == 0 ? outer : inner;
    cairo_line_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
  }
  cairo_close_path(cr);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  cairo_new_sub_path(cr);
  for (const auto& [x, y] : points) cairo_line_to(cr, x, y);
  cairo_close_path(cr);
}

void outlined_stroke(cairo_t* cr, double width, double outline, Color edge, Color fill) {
  cairo_set_line_width(cr, width + 2 * outline);
  set_color(cr, edge);
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, width);
  set_color(cr, fill);
  cairo_stroke(cr);
}

void gel_fill(cairo_t* cr, Color light, Color dark, Color edge, double top, double bottom,
              double line) {
  // Kept for the outline, because the clip and the gloss rectangle below use up the current path.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_save(cr);
  set_vertical(cr, top, bottom, {{0.0, light}, {1.0, dark}});
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  const double mid = top + (bottom - top) * 0.5;
  set_vertical(cr, top, mid, {{0.0, white(0.65)}, {1.0, white(0.08)}});
  cairo_rectangle(cr, -100, top - 1, 300, mid - top + 1);
  cairo_fill(cr);
  // Drops the clip, which would cut off the outer half of the outline.
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  cairo_set_line_width(cr, line);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  set_color(cr, edge);
  cairo_stroke(cr);
}

}  // namespace artgen
