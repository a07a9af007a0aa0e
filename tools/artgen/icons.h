// The icon set: every image by name, its size and the function that draws it in final-pixel
// coordinates on a transparent canvas.
#pragma once

#include "paint.h"

#include <functional>
#include <string>
#include <vector>

namespace artgen {

struct IconSpec {
  std::string name;
  int width;
  int height;
  std::function<void(cairo_t*)> draw;
};

[[nodiscard]] std::vector<IconSpec> icon_catalogue();

// buttons.cpp: the glossy and bevelled button faces.
void draw_direction(cairo_t* cr, bool points_left, State state);
void draw_travel_backdrop(cairo_t* cr, bool hot);
void draw_bevel_tile(cairo_t* cr, double w, double h, State state, double radius = 3.0);
void draw_reload(cairo_t* cr, State state);
void draw_stop(cairo_t* cr, State state);
void draw_go(cairo_t* cr, State state);
void draw_search(cairo_t* cr);
void draw_caption_close(cairo_t* cr);
void draw_caption_maximize(cairo_t* cr);
void draw_caption_minimize(cairo_t* cr);
void draw_chevron(cairo_t* cr);
void draw_history(cairo_t* cr);

// pictures.cpp: the 16-pixel toolbar and status pictures and their larger relatives.
void draw_star(cairo_t* cr, double cx, double cy, double outer);
void draw_green_arrow(cairo_t* cr, double x, double y, double w, double h);
void draw_favbar(cairo_t* cr);
void draw_add_favorite(cairo_t* cr);
void draw_tiles(cairo_t* cr, double w, double h);
void draw_new_tab(cairo_t* cr);
void draw_house(cairo_t* cr, bool few_colours);
void draw_feed(cairo_t* cr);
void draw_mail(cairo_t* cr);
void draw_printer(cairo_t* cr, double size);
void draw_help_badge(cairo_t* cr, double cx, double cy, double r);
void draw_help_page(cairo_t* cr);
void draw_close(cairo_t* cr);
void draw_earth(cairo_t* cr);
void draw_zoom(cairo_t* cr);
void draw_round_arrow_button(cairo_t* cr, bool points_up);
void draw_padlock(cairo_t* cr, bool gold);
void draw_security_warning(cairo_t* cr);

// emblem.cpp: the browser emblem at any size (globe icon, brand, window icon).
void draw_emblem(cairo_t* cr, double size);

}  // namespace artgen
