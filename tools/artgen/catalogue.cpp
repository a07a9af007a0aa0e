// Every icon by name and size. Other parts of the program import these files by name.
#include "icons.h"

namespace artgen {

std::vector<IconSpec> icon_catalogue() {
  std::vector<IconSpec> icons;
  auto add = [&](std::string name, int w, int h, std::function<void(cairo_t*)> draw) {
    icons.push_back({std::move(name), w, h, std::move(draw)});
  };
  const std::pair<const char*, State> states[] = {{"", State::normal},
                                                  {"-hot", State::hot},
                                                  {"-pressed", State::pressed},
                                                  {"-disabled", State::disabled}};
  for (bool left : {true, false})
    for (const auto& [suffix, state] : states)
      add(std::string(left ? "back" : "forward") + suffix, 25, 25,
          [left, state](cairo_t* cr) { draw_direction(cr, left, state); });
  for (int i = 0; i < 3; ++i) {
    const auto& [suffix, state] = states[i];
    add(std::string("reload") + suffix, 22, 22, [state](cairo_t* cr) { draw_reload(cr, state); });
    add(std::string("stop") + suffix, 22, 22, [state](cairo_t* cr) { draw_stop(cr, state); });
    add(std::string("go") + suffix, 22, 22, [state](cairo_t* cr) { draw_go(cr, state); });
  }
  add("search", 22, 22, draw_search);
  add("cmd-star", 16, 16, [](cairo_t* cr) { draw_star(cr, 8.0, 8.6, 7.6); });
  add("cmd-favbar", 16, 16, draw_favbar);
  add("cmd-quicktabs", 16, 16, [](cairo_t* cr) { draw_tiles(cr, 16, 16); });
  add("tab", 16, 16, draw_new_tab);
  add("cmd-home", 16, 16, [](cairo_t* cr) { draw_house(cr, false); });
  add("cmd-feed", 16, 16, draw_feed);
  add("cmd-mail", 16, 16, draw_mail);
  add("cmd-print", 16, 16, [](cairo_t* cr) { draw_printer(cr, 16); });
  add("cmd-help", 16, 16, [](cairo_t* cr) { draw_help_badge(cr, 8, 8, 8); });
  add("close", 17, 16, draw_close);
  add("star", 16, 16, [](cairo_t* cr) { draw_star(cr, 8.0, 8.6, 7.6); });
  add("globe", 16, 16, [](cairo_t* cr) { draw_emblem(cr, 16); });
  add("internet", 16, 16, draw_earth);
  add("zoom", 16, 16, draw_zoom);
  add("travel-bg", 74, 29, [](cairo_t* cr) { draw_travel_backdrop(cr, false); });
  add("travel-bg-hot", 74, 29, [](cairo_t* cr) { draw_travel_backdrop(cr, true); });
  add("add-favorite", 27, 26, draw_add_favorite);
  add("caption-close", 22, 22, draw_caption_close);
  add("caption-maximize", 22, 22, draw_caption_maximize);
  add("caption-minimize", 22, 22, draw_caption_minimize);
  add("chevron", 22, 22, draw_chevron);
  add("down", 16, 16, [](cairo_t* cr) { draw_round_arrow_button(cr, false); });
  add("up", 16, 16, [](cairo_t* cr) { draw_round_arrow_button(cr, true); });
  add("feed", 16, 16, draw_feed);
  add("grid", 15, 13, [](cairo_t* cr) { draw_tiles(cr, 15, 13); });
  add("help", 32, 32, draw_help_page);
  add("history", 12, 17, draw_history);
  add("home", 16, 16, [](cairo_t* cr) { draw_house(cr, true); });
  add("lock", 16, 16, [](cairo_t* cr) { draw_padlock(cr, false); });
  add("print", 21, 21, [](cairo_t* cr) { draw_printer(cr, 21); });
  add("security-lock", 16, 16, [](cairo_t* cr) { draw_padlock(cr, true); });
  add("security-warning", 16, 16, draw_security_warning);
  return icons;
}

}  // namespace artgen
