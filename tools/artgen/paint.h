// Drawing vocabulary shared by the icon families: colours, gradients, shapes and the states a
// button image is drawn in.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace artgen {

constexpr double kPi = std::numbers::pi;

enum class State { normal, hot, pressed, disabled };

struct Color {
  double r, g, b, a;
};

constexpr Color rgb(std::uint32_t hex, double alpha = 1.0) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha};
}
constexpr Color white(double alpha) { return {1, 1, 1, alpha}; }
constexpr Color black(double alpha) { return {0, 0, 0, alpha}; }

Color mix(Color a, Color b, double t);
Color greyed(Color c);  // same lightness, no hue: the disabled look

using Stops = std::initializer_list<std::pair<double, Color>>;

void set_color(cairo_t* cr, Color c);
// Sets a gradient as the source; the pattern is owned by the context afterwards.
void set_linear(cairo_t* cr, double x0, double y0, double x1, double y1, Stops stops);
void set_vertical(cairo_t* cr, double y0, double y1, Stops stops);
void set_radial(cairo_t* cr, double cx, double cy, double r, Stops stops);
// Elliptic radial gradient: a radial one squashed to rx by ry around (cx, cy).
void set_elliptic(cairo_t* cr, double cx, double cy, double rx, double ry, Stops stops);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void star_path(cairo_t* cr, double cx, double cy, double outer, double inner, int points = 5);
void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points);

// Strokes the current path twice: a wide dark outline, then the colour inside it.
void outlined_stroke(cairo_t* cr, double width, double outline, Color edge, Color fill);

// The glossy "gel" fill most pictures share: vertical gradient light to dark, a darker
// outline and a soft white gloss over the upper half, all clipped to the current path.
// The path is consumed.
void gel_fill(cairo_t* cr, Color light, Color dark, Color edge, double top, double bottom,
              double line = 1.0);

}  // namespace artgen
