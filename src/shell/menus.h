// Native popup menus built from item lists that the chrome sends.
#pragma once

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>

#include "shell/result.h"

namespace shell {

struct MenuPosition {
  bool at_pointer = true;
  double x = 0, y = 0;  // logical pixels in the web view, when not at the pointer
};

// How a menu of a bar meets the keyboard, as a desktop's menu bar does.
struct MenuKeys {
  bool select_first = false;  // opened from the keyboard: its first item is selected
  bool sideways = false;      // Left and Right close it, for the bar's neighbouring menu
};

enum class Sideways { none, left, right };

// How showing ended: the chosen item's index, or Left or Right pressed for a neighbour.
struct MenuClosed {
  std::optional<int> chosen;
  Sideways moved = Sideways::none;
};

class Menus {
 public:
  using Activated = std::function<void(const std::string& item_id)>;
  using Finished = std::function<void(const MenuClosed& closed)>;
  struct Entry;

  ~Menus();
  // Items: [{label, enabled, checked?, keys?} | {label, enabled, items} | {separator: true}];
  // `keys` ("Ctrl+F") shows beside the label; `items` makes a sub-menu, one level deep. The
  // chosen index counts every item in order, each sub-menu's items right after it. Answers
  // the menu's id.
  Result<int> create(const nlohmann::json& items, Activated activated);
  // Shows the menu over `view`; `finished` runs once showing is over.
  Result<void> popup(int id, GtkWidget* view, GdkEvent* trigger, MenuPosition position, MenuKeys keys,
                     Finished finished);
  Result<void> release(int id);
  // The menu currently being shown, for tests and assistive checks.
  GtkMenu* showing() const { return showing_; }

 private:
  std::map<int, Entry*> menus_;
  int next_id_ = 1;
  GtkMenu* showing_ = nullptr;
};

}  // namespace shell
