// Small pictures: 16-pixel toolbar and status icons and a few larger relatives. Straight
// edges sit on pixel boundaries (1px strokes on half pixels) so they stay crisp at 1x.
#include "icons.h"

#include <cmath>

namespace artgen {
namespace {

constexpr Color kGoldLight = rgb(0xfff4a8), kGoldDark = rgb(0xeb9c0c), kGoldEdge = rgb(0xa46306);
constexpr Color kBlueLight = rgb(0x78b6fa), kBlueDark = rgb(0x1a56c2), kBlueEdge = rgb(0x123f8e);

// The new sub-path prevents a line from the current point, so circles can join other shapes in one
// path.
void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_close_path(cr);
}

// The highlight's top lies 0.42 + 0.48 = 0.9 radii above the centre, exactly where its gradient
// starts, and it fades out towards the middle.
void gloss_circle(cairo_t* cr, double cx, double cy, double r) {
  ellipse(cr, cx, cy - r * 0.42, r * 0.72, r * 0.48);
  set_vertical(cr, cy - r * 0.9, cy, {{0.0, white(0.85)}, {1.0, white(0.05)}});
  cairo_fill(cr);
}

}  // namespace

// The gradient stops at 0.8 of the outer radius because the lower tips of a five-pointed star
// reach only about 0.81 of it below the centre.
void draw_star(cairo_t* cr, double cx, double cy, double outer) {
  star_path(cr, cx, cy, outer, outer * 0.46);
  gel_fill(cr, kGoldLight, kGoldDark, kGoldEdge, cy - outer, cy + outer * 0.8, 0.9);
}

void draw_green_arrow(cairo_t* cr, double x, double y, double w, double h) {
  const double shaft = h * 0.22, mid = y + h / 2, neck = x + w * 0.5;
  polygon(cr, {{x, mid - shaft},
               {neck, mid - shaft},
               {neck, y},
               {x + w, mid},
               {neck, y + h},
               {neck, mid + shaft},
               {x, mid + shaft}});
  gel_fill(cr, rgb(0x9ee86c), rgb(0x249314), rgb(0x1a6410), y, y + h, 0.9);
}

void draw_favbar(cairo_t* cr) {
  draw_star(cr, 6.5, 6.8, 6.3);
  // Painted second so that the arrow overlaps the lower right of the star.
  draw_green_arrow(cr, 7.5, 8.5, 8.0, 7.0);
}

void draw_add_favorite(cairo_t* cr) {
  rounded_rect(cr, 0.5, 0.5, 26, 25, 3);
  set_vertical(cr, 0, 26, {{0.0, rgb(0xf4f9ff)}, {0.5, rgb(0xdde9f9)}, {1.0, rgb(0xc4d8f4)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  set_color(cr, rgb(0x88a4cc));
  cairo_stroke(cr);
  // A translucent white line one pixel inside the border, still using the 1.0 line width set for
  // it.
  rounded_rect(cr, 1.5, 1.5, 24, 23, 2);
  set_color(cr, white(0.7));
  cairo_stroke(cr);
  draw_star(cr, 11.5, 11.5, 8.5);
  draw_green_arrow(cr, 13.5, 14.5, 10.0, 8.5);
}

void draw_tiles(cairo_t* cr, double w, double h) {
  const double gap = w >= 16 ? 2 : 1;
  // Whole-pixel tile sizes keep the borders crisp: 16 by 16 gives a gap of 2 and tiles of 7, 13 by
  // 13 a gap of 1 and tiles of 6.
  const double tw = std::floor((w - gap) / 2), th = std::floor((h - gap) / 2);
  const double y0 = std::floor((h - (2 * th + gap)) / 2);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      const double x = col * (tw + gap), y = y0 + row * (th + gap);
      // Half a pixel in and one pixel smaller, so the 1-pixel outline from gel_fill falls exactly
      // on the tile's outermost pixels.
      cairo_rectangle(cr, x + 0.5, y + 0.5, tw - 1, th - 1);
      gel_fill(cr, rgb(0xf2f6fc), rgb(0xa7b9d4), rgb(0x627a9f), y, y + th);
      cairo_rectangle(cr, x + 1, y + 1, tw - 2, 1);  // title band of the tiny window
      set_color(cr, rgb(0x7f98c0, 0.9));
      cairo_fill(cr);
    }
}

void draw_new_tab(cairo_t* cr) {
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  polygon(cr, {{2.5, 2.5}, {9.5, 2.5}, {12.5, 5.5}, {12.5, 15.5}, {2.5, 15.5}});
  set_vertical(cr, 2, 16, {{0.0, rgb(0xffffff)}, {1.0, rgb(0xe4e9f1)}});
  cairo_fill_preserve(cr);
  set_color(cr, rgb(0x7d8a9e));
  cairo_stroke(cr);
  // The folded corner fills the cut that the page outline leaves at its top right.
  polygon(cr, {{9.5, 2.5}, {9.5, 5.5}, {12.5, 5.5}});
  set_color(cr, rgb(0xdfe5ee));
  cairo_fill_preserve(cr);
  set_color(cr, rgb(0x7d8a9e));
  cairo_stroke(cr);
  // Sparkle: a glow and a four-pointed star.
  set_radial(cr, 12.5, 3.5, 4.5, {{0.0, rgb(0xfff6a0, 0.95)}, {1.0, rgb(0xffe060, 0.0)}});
  // Paints the whole canvas, but the last stop is fully transparent, so nothing shows beyond 4.5
  // pixels from the centre.
  cairo_paint(cr);
  star_path(cr, 12.5, 3.5, 3.6, 0.9, 4);
  set_color(cr, rgb(0xf2b400));
  cairo_set_line_width(cr, 0.6);
  // Stroked before it is filled, so the fill covers the inner half of the line and only a thin
  // darker rim remains.
  cairo_stroke_preserve(cr);
  set_color(cr, rgb(0xffe84a));
  cairo_fill(cr);
  circle(cr, 12.5, 3.5, 0.9);
  set_color(cr, white(1));
  cairo_fill(cr);
}

// Paints from back to front: the walls and roof cover the chimney's lower part, the roof covers
// the top of the walls, and the door comes last. With few_colours the same shapes get flat fills
// and plain outlines in place of gel_fill, so gradients and gloss add no further shades.
void draw_house(cairo_t* cr, bool few_colours) {
  const Color edge = few_colours ? rgb(0x3a3a3a) : rgb(0x6e5a3c);
  const Color blue = rgb(0x2a5bc0);
  cairo_set_line_width(cr, 1.0);
  // Chimney behind the roof: whole pixels without an outline, which at this size only
  // smudged it into a dark blot.
  cairo_rectangle(cr, 11, 2, 2, 5);
  set_color(cr, few_colours ? rgb(0x808080) : rgb(0xb55a3a));
  cairo_fill(cr);
  cairo_rectangle(cr, 11, 2, 2, 1);
  set_color(cr, few_colours ? rgb(0x5a5a5a) : rgb(0x7a3a24));
  cairo_fill(cr);
  // Walls.
  cairo_rectangle(cr, 3.5, 7.5, 9, 7);
  if (few_colours) {
    set_color(cr, rgb(0xf4e8c8));
    cairo_fill_preserve(cr);
    set_color(cr, edge);
    cairo_stroke(cr);
  } else {
    gel_fill(cr, rgb(0xfffcf2), rgb(0xe2d2ae), edge, 7.5, 14.5);
  }
  // Roof.
  polygon(cr, {{0.5, 8.5}, {8.0, 1.0}, {15.5, 8.5}});
  if (few_colours) {
    set_color(cr, blue);
    cairo_fill_preserve(cr);
    set_color(cr, edge);
    cairo_stroke(cr);
  } else {
    gel_fill(cr, kBlueLight, kBlueDark, kBlueEdge, 1.0, 8.5);
  }
  // Door.
  cairo_rectangle(cr, 6.5, 10.5, 3, 4);
  if (few_colours) {
    set_color(cr, blue);
    cairo_fill_preserve(cr);
    set_color(cr, edge);
    cairo_stroke(cr);
  } else {
    gel_fill(cr, rgb(0x5b93ea), kBlueDark, kBlueEdge, 10.5, 14.5);
  }
}

void draw_feed(cairo_t* cr) {
  rounded_rect(cr, 1.5, 1.5, 13, 13, 2.5);
  gel_fill(cr, rgb(0xffbb63), rgb(0xe9600a), rgb(0xb04605), 1.5, 14.5);
  set_color(cr, white(1));
  circle(cr, 5.0, 11.0, 1.5);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.7);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (double r : {4.3, 7.4}) {
    cairo_new_path(cr);
    // A quarter circle from straight up to straight right around (4, 12); white is still the
    // source from the dot.
    cairo_arc(cr, 4.0, 12.0, r, -kPi / 2, 0);
    cairo_stroke(cr);
  }
}

void draw_mail(cairo_t* cr) {
  cairo_rectangle(cr, 0.5, 3.5, 15, 10);
  set_vertical(cr, 3, 14, {{0.0, rgb(0xffffff)}, {1.0, rgb(0xe1e6ee)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  set_color(cr, rgb(0x78839a));
  cairo_stroke(cr);
  // Flap seams.
  cairo_move_to(cr, 1.0, 4.0);
  cairo_line_to(cr, 8.0, 9.5);
  cairo_line_to(cr, 15.0, 4.0);
  // Each move_to starts a separate seam without a joining line, so one stroke paints the flap and
  // both lower seams.
  cairo_move_to(cr, 1.0, 13.0);
  cairo_line_to(cr, 6.0, 8.2);
  cairo_move_to(cr, 15.0, 13.0);
  cairo_line_to(cr, 10.0, 8.2);
  set_color(cr, rgb(0x9aa6ba));
  cairo_stroke(cr);
  // Stamp.
  cairo_rectangle(cr, 11.5, 5.5, 3, 3);
  set_color(cr, rgb(0xe4321d));
  cairo_fill_preserve(cr);
  set_color(cr, rgb(0x9e1b0d));
  cairo_stroke(cr);
}

void draw_printer(cairo_t* cr, double size) {
  // Coordinates are given on a 16-unit grid; px scales them and rounds to whole pixels, and the
  // 0.5 added afterwards centres 1-pixel strokes on a pixel. At size 24, px(1) is 1.5 rounded to
  // 2. Parts are painted from back to front, so the body hides the lower end of the paper behind
  // it.
  const double s = size / 16.0;
  auto px = [&](double v) { return std::round(v * s); };
  cairo_set_line_width(cr, 1.0);
  // Paper going in at the back.
  cairo_rectangle(cr, px(4) + 0.5, px(1) + 0.5, px(12) - px(4) - 1, px(8) - px(1));
  set_color(cr, rgb(0xffffff));
  cairo_fill_preserve(cr);
  set_color(cr, rgb(0x8a8f98));
  cairo_stroke(cr);
  // Body.
  rounded_rect(cr, 0.5, px(6) + 0.5, px(16) - 1, px(12) - px(6) - 1, 1.5 * s);
  gel_fill(cr, rgb(0xe9ebef), rgb(0x9ea4ae), rgb(0x4f5560), px(6), px(12));
  // Status light.
  cairo_rectangle(cr, px(12), px(8), std::max(1.0, px(2) - px(0)), std::max(1.0, px(1)));
  set_color(cr, rgb(0x3fcf2a));
  cairo_fill(cr);
  // Printed sheet coming out at the front.
  cairo_rectangle(cr, px(3) + 0.5, px(10) + 0.5, px(13) - px(3) - 1, px(15) - px(10));
  set_vertical(cr, px(10), px(15), {{0.0, rgb(0xf4f6f9)}, {1.0, rgb(0xffffff)}});
  cairo_fill_preserve(cr);
  set_color(cr, rgb(0x8a8f98));
  cairo_stroke(cr);
  // At size 16 the 13.5 rounds to 14, which leaves a blank row between the two text lines.
  for (double line : {12.0, 13.5}) {
    cairo_rectangle(cr, px(5), px(line), px(11) - px(5), 1);
    set_color(cr, rgb(0xa9b3c4));
    cairo_fill(cr);
  }
}

void draw_help_badge(cairo_t* cr, double cx, double cy, double r) {
  // The half pixel leaves room for the outer half of the outline, so the badge stays within r.
  circle(cr, cx, cy, r - 0.5);
  gel_fill(cr, kBlueLight, kBlueDark, kBlueEdge, cy - r, cy + r);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, r * 0.27);
  set_color(cr, white(1));
  cairo_new_path(cr);
  // The hook of the question mark starts at the left, runs over the top and ends at the lower
  // right; the line_to then carries it back to the centre as the stem.
  cairo_arc(cr, cx, cy - r * 0.24, r * 0.32, kPi * 1.05, kPi * 2.25);
  cairo_line_to(cr, cx, cy + r * 0.16);
  cairo_stroke(cr);
  circle(cr, cx, cy + r * 0.52, r * 0.16);
  cairo_fill(cr);
}

void draw_help_page(cairo_t* cr) {
  polygon(cr, {{5.5, 1.5}, {20.5, 1.5}, {26.5, 7.5}, {26.5, 30.5}, {5.5, 30.5}});
  set_vertical(cr, 1, 31, {{0.0, rgb(0xffffff)}, {1.0, rgb(0xe8edf4)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  set_color(cr, rgb(0x7c889c));
  cairo_stroke(cr);
  polygon(cr, {{20.5, 1.5}, {20.5, 7.5}, {26.5, 7.5}});
  set_linear(cr, 20, 2, 26, 8, {{0.0, rgb(0xd5dbe5)}, {1.0, rgb(0xffffff)}});
  cairo_fill_preserve(cr);
  set_color(cr, rgb(0x7c889c));
  cairo_stroke(cr);
  for (int i = 0; i < 4; ++i) {
    // The first line ends at 18 to stay clear of the fold that begins at 20.5; the next starts at
    // y = 9, already below the fold.
    cairo_rectangle(cr, 9, 6 + 3 * i, i == 0 ? 9 : 14, 1);
    set_color(cr, rgb(0xb4bfd0));
    cairo_fill(cr);
  }
  // Comes last because the badge covers the lower right of the page and part of the last text
  // line.
  draw_help_badge(cr, 18.5, 22.0, 8.5);
}

// A pixel staircase rather than antialiased diagonals: at this size a stepped 2px stroke
// reads sharper than a smooth one.
void draw_close(cairo_t* cr) {
  // Only builds the path; each call needs its own source and fill. The two runs step towards each
  // other, sharing a pixel in the middle rows, and together span 9 by 8 pixels.
  auto cross = [&](double x0, double y0) {
    for (int i = 0; i < 8; ++i) {
      cairo_rectangle(cr, x0 + i, y0 + i, 2, 1);
      cairo_rectangle(cr, x0 + 7 - i, y0 + i, 2, 1);
    }
  };
  // The translucent white copy sits one pixel lower and goes first, leaving a light edge beneath
  // the dark cross.
  cross(4, 5);
  set_color(cr, white(0.75));
  cairo_fill(cr);
  cross(4, 4);
  set_vertical(cr, 4, 12, {{0.0, rgb(0x7b838f)}, {1.0, rgb(0x4c535e)}});
  cairo_fill(cr);
}

void draw_earth(cairo_t* cr) {
  const double c = 8.0, r = 7.0;
  circle(cr, c, c, r);
  set_elliptic(cr, c - 2, c - 2.5, 10, 10, {{0.0, rgb(0xa9dcff)}, {0.45, rgb(0x3b8ee6)}, {1.0,
               rgb(0x0f4599)}});
  // The path is preserved because the clip below reuses it to keep the land and its outline inside
  // the sphere.
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  // Two land masses, roughly the Americas and Africa with Europe.
  cairo_move_to(cr, 3.2, 3.0);
  cairo_curve_to(cr, 5.5, 2.0, 7.2, 3.2, 6.6, 4.8);
  cairo_curve_to(cr, 6.0, 6.2, 4.6, 6.0, 4.8, 7.6);
  cairo_curve_to(cr, 5.0, 8.8, 6.6, 9.2, 6.4, 10.8);
  cairo_curve_to(cr, 6.2, 12.6, 4.8, 14.0, 4.2, 13.6);
  cairo_curve_to(cr, 3.6, 12.0, 3.8, 10.6, 2.8, 9.6);
  cairo_curve_to(cr, 1.6, 8.4, 1.2, 5.0, 3.2, 3.0);
  cairo_close_path(cr);
  cairo_move_to(cr, 9.4, 3.4);
  cairo_curve_to(cr, 11.0, 2.6, 13.4, 3.6, 13.8, 5.0);
  cairo_curve_to(cr, 12.8, 5.6, 11.4, 5.2, 10.8, 6.2);
  cairo_curve_to(cr, 12.6, 6.4, 14.6, 7.4, 14.4, 9.4);
  cairo_curve_to(cr, 14.2, 11.2, 12.6, 12.2, 12.0, 14.0);
  cairo_curve_to(cr, 11.0, 13.6, 10.8, 11.6, 10.2, 10.6);
  cairo_curve_to(cr, 9.4, 9.4, 8.6, 8.4, 9.2, 7.0);
  cairo_curve_to(cr, 9.6, 5.8, 8.6, 4.4, 9.4, 3.4);
  cairo_close_path(cr);
  set_vertical(cr, 2, 14, {{0.0, rgb(0x8fe063)}, {1.0, rgb(0x2c8a1c)}});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 0.6);
  set_color(cr, rgb(0x1d6a12, 0.8));
  cairo_stroke(cr);
  // The rim drawn below lies 7 to 8 pixels from the centre, outside the clip, and would be lost if
  // the clip stayed.
  cairo_restore(cr);
  gloss_circle(cr, c, c, r);
  circle(cr, c, c, r + 0.5);
  cairo_set_line_width(cr, 1.0);
  set_color(cr, rgb(0x0d3f86));
  cairo_stroke(cr);
}

void draw_zoom(cairo_t* cr) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 10.2, 10.2);
  cairo_line_to(cr, 14.2, 14.2);
  // The handle is stroked before the lens is painted, so the lens rim covers its inner end.
  outlined_stroke(cr, 2.4, 0.7, rgb(0x2a2e36), rgb(0x6b717c));
  circle(cr, 6.5, 6.5, 5.0);
  set_elliptic(cr, 5.0, 4.8, 7, 7, {{0.0, rgb(0xffffff)}, {1.0, rgb(0xc8daf0)}});
  cairo_fill(cr);
  // The fill used up the circle, so it is built again for the rim.
  circle(cr, 6.5, 6.5, 5.0);
  outlined_stroke(cr, 1.2, 0.5, rgb(0x3a3f48), rgb(0x9aa1ad));
  // The two bars cross at the pixel in the lens centre and are filled together as one plus sign.
  cairo_rectangle(cr, 4, 6, 5, 1);
  cairo_rectangle(cr, 6, 4, 1, 5);
  set_color(cr, rgb(0x1d5fd0));
  cairo_fill(cr);
}

void draw_round_arrow_button(cairo_t* cr, bool points_up) {
  circle(cr, 8, 8, 7.5);
  gel_fill(cr, rgb(0xeef5ff), rgb(0xa3c4f0), rgb(0x5a82bd), 0.5, 15.5);
  // The two triangles mirror each other about y = 8, the middle of the button.
  if (points_up)
    polygon(cr, {{4.5, 10.0}, {11.5, 10.0}, {8.0, 5.5}});
  else
    polygon(cr, {{4.5, 6.0}, {11.5, 6.0}, {8.0, 10.5}});
  set_color(cr, rgb(0x173c86));
  cairo_fill(cr);
}

void draw_padlock(cairo_t* cr, bool gold) {
  // Shackle.
  cairo_new_path(cr);
  // The arc runs over the top from left to right, so the right leg continues from its end while
  // the left leg needs its own move_to. Both legs stop at y = 8, behind the body that starts at
  // 7.5 and is painted later.
  cairo_arc(cr, 8.0, 6.0, 3.4, kPi, 2 * kPi);
  cairo_line_to(cr, 11.4, 8.0);
  cairo_move_to(cr, 4.6, 6.0);
  cairo_line_to(cr, 4.6, 8.0);
  if (gold) {
    outlined_stroke(cr, 1.5, 0.6, rgb(0x5c6068), rgb(0xc9ced6));
  } else {
    cairo_set_line_width(cr, 1.8);
    set_color(cr, rgb(0x707070));
    cairo_stroke(cr);
  }
  // Body.
  rounded_rect(cr, 2.5, 7.5, 11, 7, 1.5);
  if (gold) {
    gel_fill(cr, kGoldLight, kGoldDark, kGoldEdge, 7.5, 14.5);
  } else {
    set_color(cr, rgb(0xf0c040));
    cairo_fill_preserve(cr);
    // Replaces the 1.8 left by the shackle; the gold branch has no need of this, since gel_fill
    // sets its own width.
    cairo_set_line_width(cr, 1.0);
    set_color(cr, rgb(0x604810));
    cairo_stroke(cr);
  }
  // Circle and slot share one path, so a single fill paints the keyhole.
  circle(cr, 8.0, 10.3, 1.2);
  cairo_rectangle(cr, 7.5, 10.3, 1, 2.5);
  set_color(cr, gold ? rgb(0x6a4404) : rgb(0x302008));
  cairo_fill(cr);
}

void draw_security_warning(cairo_t* cr) {
  // The curves are symmetrical about x = 7, running clockwise from the top tip to the bottom tip
  // and back.
  cairo_move_to(cr, 7.0, 0.8);
  cairo_curve_to(cr, 9.0, 2.3, 11.0, 2.6, 12.8, 2.6);
  cairo_curve_to(cr, 13.0, 8.5, 11.0, 12.5, 7.0, 15.2);
  cairo_curve_to(cr, 3.0, 12.5, 1.0, 8.5, 1.2, 2.6);
  cairo_curve_to(cr, 3.0, 2.6, 5.0, 2.3, 7.0, 0.8);
  cairo_close_path(cr);
  gel_fill(cr, rgb(0xf4f5f7), rgb(0x9aa0aa), rgb(0x575d67), 0.8, 15.2);
  // Painted over the shield's lower right; with its outline the badge reaches 11 + 4.5 + 0.5 = 16.
  circle(cr, 11.0, 11.0, 4.5);
  gel_fill(cr, rgb(0xffcf5a), rgb(0xf27a00), rgb(0x9c4600), 6.5, 15.5);
  // Bar and dot are both centred on x = 11, like the badge, and form the exclamation mark in one
  // fill.
  cairo_rectangle(cr, 10.25, 8.0, 1.5, 3.6);
  circle(cr, 11.0, 13.3, 0.85);
  set_color(cr, white(1));
  cairo_fill(cr);
}

}  // namespace artgen
