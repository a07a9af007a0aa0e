// Button faces: the glossy round back/forward pair, their pill backdrop and the light
// bevelled tiles of reload, stop, go, search and the caption set.
#include "icons.h"

#include <cmath>

namespace artgen {
namespace {

struct GelPalette {
  Color top, middle, bottom, glow, edge;
};

GelPalette direction_palette(State state) {
  switch (state) {
    case State::hot:
      return {rgb(0x9ad0ff), rgb(0x3d92f7), rgb(0x1566dc), rgb(0x8ff0ff), rgb(0x124ca8)};
    case State::pressed:
      return {rgb(0x3c64ad), rgb(0x1b3f88), rgb(0x0b2461), rgb(0x3b7fd6), rgb(0x06173f)};
    case State::disabled:
      return {rgb(0xededed), rgb(0xc4c4c4), rgb(0xa3a3a3), rgb(0xe6e6e6), rgb(0x8a8a8a)};
    case State::normal:
      break;
  }
  return {rgb(0x74b2f6), rgb(0x2a73dc), rgb(0x0c48b0), rgb(0x62d0ff), rgb(0x0c3a8a)};
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_close_path(cr);
}

// A fat arrow pointing left with its tip at (tip, cy).
void left_arrow_path(cairo_t* cr, double tip, double cy) {
  polygon(cr, {{tip, cy},
               {tip + 6.0, cy - 5.5},
               {tip + 6.0, cy - 2.2},
               {tip + 12.5, cy - 2.2},
               {tip + 12.5, cy + 2.2},
               {tip + 6.0, cy + 2.2},
               {tip + 6.0, cy + 5.5}});
}

}  // namespace

void draw_direction(cairo_t* cr, bool points_left, State state) {
  const GelPalette p = direction_palette(state);
  const double c = 12.5;
  const double dy = state == State::pressed ? 1.0 : 0.0;

  // Dark rim, then the body inside it.
  circle(cr, c, c, 12.0);
  set_vertical(cr, 0, 25, {{0.0, mix(p.edge, white(1), 0.15)}, {1.0, p.edge}});
  cairo_fill(cr);
  circle(cr, c, c, 11.0);
  cairo_save(cr);
  cairo_clip_preserve(cr);
  set_vertical(cr, 1.5, 23.5, {{0.0, p.top}, {0.5, p.middle}, {1.0, p.bottom}});
  cairo_fill(cr);
  // Light welling up from the bottom of the glass.
  set_elliptic(cr, c, 23.0, 10.0, 8.0, {{0.0, p.glow}, {1.0, mix(p.glow, p.bottom, 1.0)}});
  cairo_paint_with_alpha(cr, state == State::pressed ? 0.45 : 0.8);
  cairo_restore(cr);

  // 1px light inner stroke, strongest at the top.
  circle(cr, c, c, 10.5);
  cairo_set_line_width(cr, 1.0);
  set_vertical(cr, 2, 23, {{0.0, white(0.55)}, {0.5, white(0.12)}, {1.0, white(0.35)}});
  cairo_stroke(cr);

  // Gloss: a soft white lens over the upper half.
  ellipse(cr, c, 7.6 + dy, 8.6, 5.6);
  set_vertical(cr, 2.0 + dy, 13.2 + dy,
               {{0.0, white(state == State::pressed ? 0.45 : 0.85)}, {1.0, white(0.06)}});
  cairo_fill(cr);

  // The arrow, with a faint shadow under it.
  cairo_save(cr);
  if (!points_left) {
    cairo_translate(cr, 25, 0);
    cairo_scale(cr, -1, 1);
  }
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1.0);
  left_arrow_path(cr, 6.0, c + 1.0 + dy);
  set_color(cr, state == State::disabled ? black(0.25) : p.edge);
  cairo_fill(cr);
  left_arrow_path(cr, 6.0, c + dy);
  const Color foot = state == State::disabled ? rgb(0xf0f0f0)
                     : state == State::pressed ? rgb(0xc9d6ee)
                                                : rgb(0xdbe9ff);
  set_vertical(cr, c - 5.5 + dy, c + 5.5 + dy, {{0.0, rgb(0xffffff)}, {1.0, foot}});
  cairo_fill_preserve(cr);
  set_color(cr, white(0.5));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void draw_travel_backdrop(cairo_t* cr, bool hot) {
  // Pill body.
  rounded_rect(cr, 0.5, 0.5, 73.0, 28.0, 14.0);
  set_vertical(cr, 0.5, 28.5,
               {{0.0, rgb(0xffffff)}, {0.45, rgb(0xf1f2f4)}, {0.55, rgb(0xe3e6ea)}, {1.0,
                rgb(0xd2d6dd)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  set_vertical(cr, 0, 29, {{0.0, rgb(0xa9b0bb)}, {1.0, rgb(0x7f8896)}});
  cairo_stroke(cr);
  rounded_rect(cr, 1.5, 1.5, 71.0, 26.0, 13.0);
  set_vertical(cr, 1, 28, {{0.0, white(0.95)}, {0.6, white(0.2)}, {1.0, white(0.6)}});
  cairo_stroke(cr);

  // Sockets the two round buttons sit in: a shaded ring just outside each.
  for (double cx : {14.5, 42.5}) {
    circle(cr, cx, 14.5, 13.2);
    set_vertical(cr, 1.3, 27.7, {{0.0, black(0.18)}, {0.5, black(0.06)}, {1.0, white(0.8)}});
    cairo_fill(cr);
  }

  // The drop-down triangle at the right end, on its own faint segment.
  cairo_move_to(cr, 56.5, 5.0);
  cairo_line_to(cr, 56.5, 24.0);
  set_vertical(cr, 5, 24, {{0.0, black(0.0)}, {0.5, black(0.16)}, {1.0, black(0.0)}});
  cairo_stroke(cr);
  const Color arrow = hot ? rgb(0x1d5ccf) : rgb(0x6c727c);
  polygon(cr, {{61.0, 13.0}, {68.0, 13.0}, {64.5, 17.0}});
  set_color(cr, white(0.9));
  cairo_save(cr);
  cairo_translate(cr, 0, 1.0);
  cairo_fill_preserve(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
  polygon(cr, {{61.0, 13.0}, {68.0, 13.0}, {64.5, 17.0}});
  set_color(cr, arrow);
  cairo_fill(cr);
}

void draw_bevel_tile(cairo_t* cr, double w, double h, State state, double radius) {
  Color edge = rgb(0xa7acb5), top = rgb(0xffffff), mid = rgb(0xf3f2ee), bottom = rgb(0xe1dfd6);
  if (state == State::hot) {
    edge = rgb(0x7f9ac4), top = rgb(0xffffff), mid = rgb(0xeef4fc), bottom = rgb(0xd3e1f5);
  } else if (state == State::pressed) {
    edge = rgb(0x6f83a3), top = rgb(0xbccbe3), mid = rgb(0xccd8eb), bottom = rgb(0xdce5f2);
  }
  rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, radius);
  set_vertical(cr, 0.5, h - 0.5, {{0.0, top}, {0.5, mid}, {0.52, mix(mid, bottom, 0.4)}, {1.0,
               bottom}});
  cairo_fill_preserve(cr);
  set_color(cr, edge);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);

  rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, radius - 1);
  if (state == State::pressed) {
    // Sunken: shadow along the top, no light rim.
    set_vertical(cr, 1, h - 1, {{0.0, rgb(0x415a98, 0.35)}, {0.3, rgb(0x415a98, 0.0)}});
  } else {
    set_vertical(cr, 1, h - 1, {{0.0, white(1.0)}, {0.5, white(0.5)}, {1.0, white(0.85)}});
  }
  cairo_stroke(cr);
  if (state == State::hot) {
    // A soft blue glow rising from the bottom edge.
    rounded_rect(cr, 1, 1, w - 2, h - 2, radius - 0.5);
    cairo_save(cr);
    cairo_clip(cr);
    set_elliptic(cr, w / 2, h, w * 0.6, h * 0.45, {{0.0, rgb(0xa9c8f5, 0.7)}, {1.0,
                 rgb(0xa9c8f5, 0.0)}});
    cairo_paint(cr);
    cairo_restore(cr);
  }
}

void draw_reload(cairo_t* cr, State state) {
  draw_bevel_tile(cr, 22, 22, state);
  const double dy = state == State::pressed ? 1.0 : 0.0;
  const double cx = 11.0, cy = 11.0 + dy, r = 4.8;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  const Color edge = rgb(0x1f6d12);
  const Color light = rgb(0x8ee35f), dark = rgb(0x2c9a1b);
  // Each arrow: an arc of 130 degrees running clockwise with a head at its end.
  auto arrow = [&](double start, bool outline) {
    const double end = start + 2.0;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, start, end);
    const double tx = -std::sin(end), ty = std::cos(end);  // clockwise tangent
    const double ex = cx + r * std::cos(end), ey = cy + r * std::sin(end);
    const double nx = std::cos(end), ny = std::sin(end);
    if (outline) {
      cairo_set_line_width(cr, 3.9);
      set_color(cr, edge);
    } else {
      cairo_set_line_width(cr, 2.3);
      set_linear(cr, cx - r, cy - r, cx + r, cy + r, {{0.0, light}, {1.0, dark}});
    }
    cairo_stroke(cr);
    polygon(cr, {{ex + nx * 3.0 - tx * 0.3, ey + ny * 3.0 - ty * 0.3},
                 {ex + tx * 3.3, ey + ty * 3.3},
                 {ex - nx * 3.0 - tx * 0.3, ey - ny * 3.0 - ty * 0.3}});
    if (outline) {
      cairo_set_line_width(cr, 1.6);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  };
  for (bool outline : {true, false}) {
    arrow(kPi * 0.92, outline);
    arrow(kPi * 1.92, outline);
  }
  // A glint on the upper arc.
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r + 0.4, kPi * 1.15, kPi * 1.45);
  cairo_set_line_width(cr, 0.8);
  set_color(cr, white(0.6));
  cairo_stroke(cr);
}

void draw_stop(cairo_t* cr, State state) {
  draw_bevel_tile(cr, 22, 22, state);
  const double dy = state == State::pressed ? 1.0 : 0.0;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  auto cross = [&] {
    cairo_new_path(cr);
    cairo_move_to(cr, 7.0, 7.0 + dy);
    cairo_line_to(cr, 15.0, 15.0 + dy);
    cairo_move_to(cr, 15.0, 7.0 + dy);
    cairo_line_to(cr, 7.0, 15.0 + dy);
  };
  cross();
  cairo_set_line_width(cr, 5.0);
  set_color(cr, rgb(0x8c1408));
  cairo_stroke(cr);
  cross();
  cairo_set_line_width(cr, 3.2);
  set_vertical(cr, 6 + dy, 16 + dy, {{0.0, rgb(0xff7a63)}, {0.5, rgb(0xe8341f)}, {1.0,
               rgb(0xbf1a0c)}});
  cairo_stroke(cr);
  // Specular dabs on the upper arms.
  cairo_set_line_width(cr, 1.0);
  set_color(cr, white(0.55));
  cairo_move_to(cr, 7.2, 6.6 + dy);
  cairo_line_to(cr, 9.0, 8.4 + dy);
  cairo_move_to(cr, 14.8, 6.6 + dy);
  cairo_line_to(cr, 13.0, 8.4 + dy);
  cairo_stroke(cr);
}

void draw_go(cairo_t* cr, State state) {
  draw_bevel_tile(cr, 22, 22, state);
  const double dy = state == State::pressed ? 1.0 : 0.0;
  polygon(cr, {{4.5, 8.5 + dy},
               {10.5, 8.5 + dy},
               {10.5, 4.5 + dy},
               {17.5, 11.0 + dy},
               {10.5, 17.5 + dy},
               {10.5, 13.5 + dy},
               {4.5, 13.5 + dy}});
  gel_fill(cr, rgb(0x9ae86a), rgb(0x259416), rgb(0x1c6a10), 4.5 + dy, 17.5 + dy);
}

void draw_search(cairo_t* cr) {
  draw_bevel_tile(cr, 22, 22, State::normal);
  const double cx = 9.5, cy = 9.5;
  // Handle first, so the rim covers its inner end.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 13.2, 13.2);
  cairo_line_to(cr, 16.6, 16.6);
  outlined_stroke(cr, 2.6, 0.8, rgb(0x132f66), rgb(0x3560a8));
  // Glass.
  circle(cr, cx, cy, 4.6);
  set_elliptic(cr, cx - 1.5, cy - 1.8, 6.5, 6.5, {{0.0, rgb(0xffffff)}, {0.5, rgb(0xcfe6fb)},
               {1.0, rgb(0x8dbfe9)}});
  cairo_fill(cr);
  // Rim.
  circle(cr, cx, cy, 4.6);
  outlined_stroke(cr, 1.6, 0.6, rgb(0x173a7c), rgb(0x4c86d6));
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, 2.9, kPi * 1.05, kPi * 1.5);
  cairo_set_line_width(cr, 1.0);
  set_color(cr, white(0.9));
  cairo_stroke(cr);
}

void draw_caption_close(cairo_t* cr) {
  draw_bevel_tile(cr, 22, 22, State::normal);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_move_to(cr, 7.5, 7.5);
  cairo_line_to(cr, 14.5, 14.5);
  cairo_move_to(cr, 14.5, 7.5);
  cairo_line_to(cr, 7.5, 14.5);
  cairo_set_line_width(cr, 2.0);
  set_color(cr, rgb(0x30343c));
  cairo_stroke(cr);
}

void draw_caption_maximize(cairo_t* cr) {
  draw_bevel_tile(cr, 22, 22, State::normal);
  cairo_set_line_width(cr, 1.0);
  set_color(cr, rgb(0x30343c));
  // Back window, then the front one over it with a solid title band.
  cairo_rectangle(cr, 8.5, 5.5, 8, 7);
  cairo_stroke(cr);
  cairo_rectangle(cr, 8, 5, 9, 2);
  cairo_fill(cr);
  cairo_rectangle(cr, 5, 9, 9, 8);
  set_color(cr, rgb(0xf8f8f6));
  cairo_fill(cr);
  set_color(cr, rgb(0x30343c));
  cairo_rectangle(cr, 5.5, 9.5, 8, 7);
  cairo_stroke(cr);
  cairo_rectangle(cr, 5, 9, 9, 2);
  cairo_fill(cr);
}

void draw_caption_minimize(cairo_t* cr) {
  draw_bevel_tile(cr, 22, 22, State::normal);
  cairo_rectangle(cr, 6, 14, 8, 2);
  set_color(cr, rgb(0x30343c));
  cairo_fill(cr);
}

void draw_chevron(cairo_t* cr) {
  draw_bevel_tile(cr, 22, 22, State::normal);
  polygon(cr, {{7.0, 9.0}, {15.0, 9.0}, {11.0, 13.5}});
  set_color(cr, white(0.9));
  cairo_save(cr);
  cairo_translate(cr, 0, 1);
  cairo_fill(cr);
  cairo_restore(cr);
  polygon(cr, {{7.0, 9.0}, {15.0, 9.0}, {11.0, 13.5}});
  set_vertical(cr, 9, 13.5, {{0.0, rgb(0x3f7fe0)}, {1.0, rgb(0x1b4aa8)}});
  cairo_fill(cr);
}

void draw_history(cairo_t* cr) {
  draw_bevel_tile(cr, 12, 17, State::normal, 2.0);
  polygon(cr, {{3.0, 7.0}, {9.0, 7.0}, {6.0, 10.5}});
  set_color(cr, rgb(0x101010));
  cairo_fill(cr);
}

}  // namespace artgen
