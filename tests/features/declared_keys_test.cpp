// Every key of the browser's declaration (ui/src/keys.json), pressed for real, once with the
// keyboard in the chrome and once in a page: each does what its shortcut does from both, and
// the keys beside them stay the page's, or the chrome's controls', in both.
#include <algorithm>
#include <fstream>
#include <map>

#include "app/config.h"
#include "pages/chrome_label.h"
#include "pages/shortcuts.h"
#include "real_input.h"
#include "save_chooser.h"
#include "window_manager.h"

using namespace features;
using testing_support::WindowManager;

namespace {

enum class Focus { chrome, page };

struct DeclaredKey {
  std::string id;
  std::string spec;  // as declared: "ctrl shift t"
};

std::vector<DeclaredKey> declared_keys() {
  std::ifstream file(VARNELLE_KEYS_DECLARATION);
  Json declaration = Json::parse(file, nullptr, false);
  std::vector<DeclaredKey> keys;
  if (!declaration.is_object()) return keys;
  for (const auto& shortcut : declaration["shortcuts"])
    for (const auto& spec : shortcut["keys"]) keys.push_back({shortcut["id"], spec});
  return keys;
}

// X's names for the keys that xdotool cannot take by their declared name. A "+" without Shift
// is the keypad's: the main keyboard's needs Shift on most layouts.
const std::map<std::string, std::string> kXNames = {
    {"+", "plus"}, {"-", "minus"}, {"=", "equal"},       {"tab", "Tab"},     {"pageup", "Prior"},
    {"pagedown", "Next"}, {"arrowleft", "Left"}, {"arrowright", "Right"}, {"escape", "Escape"},
    {"delete", "Delete"},
};

// xdotool's keys for a declared key: its modifiers, then the key by its X name; a key taken
// with any modifiers gets `extra` ("" or "ctrl").
std::string xdotool_keys(const std::string& spec, const std::string& extra) {
  std::vector<std::string> words;
  for (size_t start = 0, space; start <= spec.size(); start = space + 1) {
    space = spec.find(' ', start);
    if (space == std::string::npos) space = spec.size();
    words.push_back(spec.substr(start, space - start));
  }
  std::string name = words.back();
  words.pop_back();
  std::string keys;
  for (const auto& word : words) {
    if (word == "any") {
      if (!extra.empty()) keys += extra + "+";
    } else {
      keys += word + "+";
    }
  }
  if (name == "+" && spec.find("shift") == std::string::npos) return keys + "KP_Add";
  if (auto x = kXNames.find(name); x != kXNames.end()) return keys + x->second;
  if (name.size() >= 2 && name[0] == 'f') return keys + "F" + name.substr(1);
  return keys + name;
}

// The fixture: tab A (history "a1", "a2", showing "a2"), seven tabs on the start page, and tab
// B ("b"), each page noting every key it gets and cancelling it.
struct Bench {
  Harness& h;
  Focus focus;
  std::string a, b;  // the tabs' ids
  Json geometry;      // the window's before full screen

  Json window_geometry() {
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
    gtk_window_get_size(GTK_WINDOW(h.window()), &width, &height);
    return {x, y, width, height};
  }

  Json tab_ids() { return h.eval("return [...document.querySelectorAll('#tabs .tab')].map((t) => t.dataset.id);"); }
  std::string active_id() {
    Json id = h.eval("return document.querySelector('#tabs .tab.active')?.dataset.id ?? null;");
    return id.is_string() ? id.get<std::string>() : "";
  }

  void select(const std::string& id) {
    h.eval("document.querySelector('#tabs .tab[data-id=\"" + id + "\"] .tab-select').click();");
    ASSERT_TRUE(h.wait_until([&] { return active_id() == id; }));
  }

  // By a real click, once the page view lies where the chrome puts it: a click at the status
  // bar while the view still covered it (just after full screen) would land in the page.
  void take_keyboard() {
    ASSERT_TRUE(window_active(h));
    std::string label = "page-" + active_id();
    ASSERT_TRUE(page_placed_over_area(h, label));
    if (focus == Focus::chrome) {
      ASSERT_TRUE(real_click(h, "#status"));
      ASSERT_TRUE(h.wait_until([&] { return has_focus(h, varnelle::kChromeLabel); }, 5s));
      h.eval("window.__keydowns = [];");
      return;
    }
    ASSERT_TRUE(click_into_page(h));
    h.eval(label, "window.__keys = [];");
  }

  // What the last key pressed came to: in the chrome whether the chrome took it (seen by the
  // window's last listener), in a page the keys the page got.
  Json chrome_taken() {
    return h.eval("const keys = window.__keydowns.filter((e) => !['Control', 'Shift', 'Alt', 'NumLock'].includes(e.key));"
                  " return keys.at(-1)?.taken ?? null;");
  }
  Json page_keys_of(const std::string& id) {
    return h.eval("page-" + id, "return (window.__keys || []).filter((k) => !['NumLock'].includes(k));");
  }
  size_t relayed() { return h.events("browser:shortcut").size(); }
};

// What a shortcut does, as the user sees it: `prepare` (on tab A) makes a state where it shows;
// the key is pressed in the tab `from` names (A unless it says otherwise); `done` waits for it,
// given what `before` read just before the press; `undo` puts things back for the next key.
// A key that ends the run is pressed after all the others.
struct Effect {
  std::function<void(Bench&)> prepare = [](Bench&) {};
  std::function<std::string(Bench&)> from = [](Bench& b) { return b.a; };
  std::function<bool(Bench&, const Json& before)> done;
  std::function<Json(Bench&)> before = [](Bench&) { return Json(); };
  std::function<void(Bench&)> undo = [](Bench&) {};
  bool ends_run = false;
};

bool address_focused(Bench& b) { return wait_address_focused(b.h); }

bool find_bar_has_keyboard(Bench& b) {
  return b.h.wait_until([&] { return has_focus(b.h, varnelle::kChromeLabel); }) &&
         b.h.wait_js("!document.querySelector('#find-bar').hidden &&"
                     " document.activeElement === document.querySelector('#find-text')");
}

void close_find_bar(Bench& b) {
  b.h.eval("if (!document.querySelector('#find-bar').hidden) document.querySelector('#find-close').click();");
  ASSERT_TRUE(b.h.wait_js("document.querySelector('#find-bar').hidden"));
}

void show_caption(Bench& b, const std::string& title, const char* button) {
  if (caption(b.h) == title + " - Wanderpane") return;
  click(b.h, button);
  ASSERT_TRUE(b.h.wait_js("document.querySelector('#caption-title').textContent === '" + title +
                          " - Wanderpane' && document.querySelector('#status').textContent === 'Done'"));
}

bool caption_becomes(Bench& b, const std::string& title) {
  return b.h.wait_js("document.querySelector('#caption-title').textContent === '" + title + " - Wanderpane'", 5s);
}

double page_zoom(Bench& b) { return webkit_web_view_get_zoom_level(b.h.native("page-" + b.a)); }

void set_zoom(Bench& b, const std::string& level) {
  b.h.eval("const zoom = document.querySelector('#zoom'); zoom.value = '" + level + "';"
           " zoom.dispatchEvent(new Event('change'));");
  ASSERT_TRUE(b.h.wait_until([&] { return page_zoom(b) == std::stod(level); }));
}

Effect zoom_to(const std::string& from, const std::string& to) {
  return {.prepare = [from](Bench& b) { set_zoom(b, from); },
          .done = [to](Bench& b, const Json&) {
            return b.h.wait_js("document.querySelector('#zoom').value === '" + to + "'", 5s) &&
                   b.h.wait_until([&] { return page_zoom(b) == std::stod(to); }, 5s);
          },
          .undo = [](Bench& b) { set_zoom(b, "1"); }};
}

// The current tab becomes the one at `place` in the strip (from 0; -1 the last) of the strip
// as it stood, pressed in `from`.
Effect select_place(int place, bool from_b = false) {
  return {.from = [from_b](Bench& b) { return from_b ? b.b : b.a; },
          .done = [place](Bench& b, const Json& ids) {
            std::string expected = ids.at(place < 0 ? ids.size() - 1 : place).get<std::string>();
            return b.h.wait_until([&] { return b.active_id() == expected; }, 5s);
          },
          .before = [](Bench& b) { return b.tab_ids(); }};
}

Effect move_by(int step) {
  return {.done = [step](Bench& b, const Json& ids) {
            size_t at = 0;
            while (at < ids.size() && ids[at] != b.a) ++at;
            std::string expected = ids.at((at + ids.size() + step) % ids.size()).get<std::string>();
            return b.h.wait_until([&] { return b.active_id() == expected; }, 5s);
          },
          .before = [](Bench& b) { return b.tab_ids(); }};
}

void close_tab_labelled(Bench& b, const std::string& label) {
  int count = tab_count(b.h);
  b.h.eval("[...document.querySelectorAll('#tabs .tab')]"
           ".find((t) => t.querySelector('.tab-select span').textContent === " + Json(label).dump() + ")"
           ".querySelector('.tab-close').click();");
  ASSERT_TRUE(b.h.wait_until([&] { return tab_count(b.h) == count - 1; }));
}

// A tab "c" opened and closed by its close button, for the closed tabs' list.
void close_a_tab_c(Bench& b) {
  ASSERT_TRUE(new_tab(b.h));
  ASSERT_TRUE(load(b.h, b.h.server().url("/c"), "c - Wanderpane"));
  close_tab_labelled(b, "c");
}

bool has_tab(Bench& b, const std::string& label) {
  for (const auto& shown : tab_labels(b.h))
    if (shown == label) return true;
  return false;
}

GtkWidget* print_dialog() {
  GType type = g_type_from_name("GtkPrintUnixDialog");
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it && !found; it = it->next)
    if (type && G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

// The first item that can be chosen is selected, as in a menu opened from the keyboard.
bool first_item_selected(GtkMenu* menu) {
  for (const auto& entry : read_menu(menu))
    if (entry.label != "-" && entry.enabled)
      return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == entry.widget;
  return false;
}

// The menu of the button `anchor` shows, holding `label`, its first item selected.
Effect menu_opens(const std::string& anchor, std::function<std::string(Bench&)> label) {
  return {.done = [anchor, label](Bench& b, const Json&) {
            GtkMenu* menu = wait_menu(b.h);
            return menu && has_item(read_menu(menu), label(b)) && first_item_selected(menu) &&
                   b.h.wait_js("document.querySelector('" + anchor + "').getAttribute('aria-expanded') === 'true'");
          },
          .undo = [](Bench& b) { dismiss_menu(b.h); }};
}

Effect bar_menu_opens(const std::string& name, const std::string& label) {
  return menu_opens(".menu-bar [data-menu=" + name + "]", [label](Bench&) { return label; });
}

std::map<std::string, Effect> effects() {
  std::map<std::string, Effect> e;
  e["reload"] = {.done = [](Bench& b, const Json& before) {
                   std::string path = before[0];
                   return b.h.wait_until([&] { return b.h.server().hits(path) == before[1].get<int>() + 1; }, 5s) &&
                          b.h.wait_js("document.querySelector('#status').textContent === 'Done'");
                 },
                 .before = [](Bench& b) {
                   std::string path = b.h.eval("page-" + b.a, "return location.pathname;");
                   return Json({path, b.h.server().hits(path)});
                 }};
  e["new-tab"] = {.done = [](Bench& b, const Json& count) {
                    bool opened = b.h.wait_until([&] { return tab_count(b.h) == count.get<int>() + 1; }, 5s);
                    return opened && address_focused(b);
                  },
                  .before = [](Bench& b) { return Json(tab_count(b.h)); },
                  .undo = [](Bench& b) {
                    int count = tab_count(b.h);
                    click(b.h, "#tabs .tab.active .tab-close");
                    ASSERT_TRUE(b.h.wait_until([&] { return tab_count(b.h) == count - 1; }));
                  }};
  e["close-tab"] = {.prepare = [](Bench& b) {
                      ASSERT_TRUE(new_tab(b.h));
                      ASSERT_TRUE(load(b.h, b.h.server().url("/c"), "c - Wanderpane"));
                    },
                    .from = [](Bench& b) { return b.active_id(); },  // the tab "c" just opened
                    .done = [](Bench& b, const Json& count) {
                      int left = count.get<int>() - 1;
                      return b.h.wait_until([&] { return tab_count(b.h) == left && !has_tab(b, "c"); }, 5s);
                    },
                    .before = [](Bench& b) { return Json(tab_count(b.h)); }};
  e["address"] = {.done = [](Bench& b, const Json&) { return address_focused(b); }};
  e["bookmark"] = {.done = [](Bench& b, const Json& count) {
                     return b.h.wait_js("document.querySelector('#favorites-strip').children.length === " +
                                        std::to_string(count.get<int>() + 1), 5s);
                   },
                   .before = [](Bench& b) {
                     return b.h.eval("return document.querySelector('#favorites-strip').children.length;");
                   }};
  e["reopen"] = {.prepare = close_a_tab_c,
                 .done = [](Bench& b, const Json&) { return b.h.wait_until([&] { return has_tab(b, "c"); }, 5s); },
                 .undo = [](Bench& b) { close_tab_labelled(b, "c"); }};
  for (const char* find : {"find", "find-next", "find-previous"})
    e[find] = {.prepare = close_find_bar,
               .done = [](Bench& b, const Json&) { return find_bar_has_keyboard(b); },
               .undo = close_find_bar};
  e["next-tab"] = move_by(1);
  e["previous-tab"] = move_by(-1);
  e["tab-1"] = select_place(0, true);
  for (int place = 2; place <= 8; ++place) e["tab-" + std::to_string(place)] = select_place(place - 1);
  e["last-tab"] = select_place(-1);
  e["back"] = {.prepare = [](Bench& b) { show_caption(b, "a2", "#forward"); },
               .done = [](Bench& b, const Json&) { return caption_becomes(b, "a1"); }};
  e["forward"] = {.prepare = [](Bench& b) { show_caption(b, "a1", "#back"); },
                  .done = [](Bench& b, const Json&) { return caption_becomes(b, "a2"); }};
  e["zoom-in"] = zoom_to("1", "1.25");
  e["zoom-out"] = zoom_to("1", "0.75");
  e["zoom-reset"] = zoom_to("1.5", "1");
  // Full screen is left as the window manager's restore leaves it, once the window is back
  // where it was: a click placed before then would miss.
  e["full-screen"] = {.prepare = [](Bench& b) { b.geometry = b.window_geometry(); },
                      .done = [](Bench& b, const Json&) {
                        return b.h.wait_js("document.documentElement.dataset.fullscreen === 'true'", 5s);
                      },
                      .undo = [](Bench& b) {
                        gtk_window_unfullscreen(GTK_WINDOW(b.h.window()));
                        ASSERT_TRUE(b.h.wait_js("document.documentElement.dataset.fullscreen === 'false'"));
                        ASSERT_TRUE(b.h.wait_until([&] { return b.window_geometry() == b.geometry; }))
                            << b.window_geometry();
                      }};
  e["stop"] = {.prepare = [](Bench& b) {
                 int hits = b.h.server().hits("/slow");
                 b.h.eval("page-" + b.a, "location.href = '/slow';");
                 ASSERT_TRUE(b.h.wait_until([&] { return b.h.server().hits("/slow") == hits + 1; }));
                 ASSERT_TRUE(b.h.wait_js("!document.querySelector('#stop').disabled"));
               },
               .done = [](Bench& b, const Json&) {
                 return b.h.wait_until([&] { return !webkit_web_view_is_loading(b.h.native("page-" + b.a)); }, 5s) &&
                        b.h.wait_js("document.querySelector('#stop').disabled", 5s);
               }};
  e["downloads"] = {.done = [](Bench& b, const Json&) {
                      return b.h.wait_until([&] { return has_focus(b.h, varnelle::kChromeLabel); }) &&
                             b.h.wait_js("!document.querySelector('#downloads-panel').hidden &&"
                                         " document.activeElement === document.querySelector('#downloads-heading')", 5s);
                    },
                    .undo = [](Bench& b) {
                      click(b.h, "#close-downloads");
                      ASSERT_TRUE(b.h.wait_js("document.querySelector('#downloads-panel').hidden"));
                    }};
  e["print"] = {.done = [](Bench& b, const Json&) { return b.h.wait_until([] { return print_dialog() != nullptr; }, 5s); },
                .undo = [](Bench& b) {
                  if (GtkWidget* dialog = print_dialog()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                  ASSERT_TRUE(b.h.wait_until([] { return print_dialog() == nullptr; }));
                }};
  // A page cannot end the browser's window: its end shows that the key was the browser's.
  e["quit"] = {.done = [](Bench& b, const Json&) { return b.h.wait_until([&] { return !b.h.app().running(); }, 10s); },
               .ends_run = true};
  e["history"] = {.done = [](Bench& b, const Json&) {
                    return b.h.wait_until([&] { return has_focus(b.h, varnelle::kChromeLabel); }) &&
                           b.h.wait_js("!document.querySelector('#history-panel').hidden &&"
                                       " document.activeElement === document.querySelector('#history-search')", 5s);
                  },
                  .undo = [](Bench& b) {
                    click(b.h, "#close-history");
                    ASSERT_TRUE(b.h.wait_js("document.querySelector('#history-panel').hidden"));
                  }};
  e["delete-data"] = {.done = [](Bench& b, const Json&) {
                        return b.h.wait_until([&] { return has_focus(b.h, varnelle::kChromeLabel); }) &&
                               b.h.wait_js("!document.querySelector('#delete-data-panel').hidden &&"
                                           " document.activeElement === document.querySelector('#delete-data-heading')", 5s);
                      },
                      .undo = [](Bench& b) {
                        click(b.h, "#close-delete-data");
                        ASSERT_TRUE(b.h.wait_js("document.querySelector('#delete-data-panel').hidden"));
                      }};
  e["menu-file"] = bar_menu_opens("file", "Exit");
  e["menu-edit"] = bar_menu_opens("edit", "Select address");
  e["menu-view"] = bar_menu_opens("view", "Full screen");
  e["menu-favorites"] = bar_menu_opens("favorites", "Show Favorites");
  e["menu-tools"] = bar_menu_opens("tools", "Interface size…");
  e["menu-help"] = bar_menu_opens("help", "Keyboard shortcuts");
  e["save-page"] = {.done = [](Bench& b, const Json&) {
                      return b.h.wait_until([] { return shown_chooser() != nullptr; }, 5s);
                    },
                    .undo = [](Bench& b) {
                      if (GtkWindow* chooser = shown_chooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                      ASSERT_TRUE(b.h.wait_until([] { return shown_chooser() == nullptr; }));
                    }};
  e["page-source"] = {.done = [](Bench& b, const Json& count) {
                        return b.h.wait_until([&] { return tab_count(b.h) == count.get<int>() + 1; }, 5s) &&
                               b.h.wait_until([&] {
                                 WebKitWebView* view = b.h.native("page-" + b.active_id());
                                 const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
                                 return uri && g_str_has_prefix(uri, "view-source:");
                               }, 5s);
                      },
                      .before = [](Bench& b) { return Json(tab_count(b.h)); },
                      .undo = [](Bench& b) {
                        int count = tab_count(b.h);
                        click(b.h, "#tabs .tab.active .tab-close");
                        ASSERT_TRUE(b.h.wait_until([&] { return tab_count(b.h) == count - 1; }));
                      }};
  return e;
}

void set_up(Bench& b) {
  serve_keepers(b.h);
  serve_slow(b.h);
  ASSERT_TRUE(load(b.h, b.h.server().url("/a1"), "a1 - Wanderpane"));
  ASSERT_TRUE(load(b.h, b.h.server().url("/a2"), "a2 - Wanderpane"));
  b.a = b.active_id();
  for (int blank = 0; blank < 7; ++blank) ASSERT_TRUE(new_tab(b.h));
  ASSERT_TRUE(new_tab(b.h));
  ASSERT_TRUE(load(b.h, b.h.server().url("/b"), "b - Wanderpane"));
  b.b = b.active_id();
  b.h.record_events();
  // Registered after the chrome's own handler, so it sees whether the chrome took the key.
  b.h.eval("window.__keydowns = [];"
           " addEventListener('keydown', (e) => window.__keydowns.push({key: e.key, taken: e.defaultPrevented}));");
}

// One declared key, pressed as xdotool's `keys`.
void press_declared(Bench& b, const Effect& effect, const std::string& id, const std::string& keys) {
  ASSERT_NO_FATAL_FAILURE(b.select(b.a));
  ASSERT_NO_FATAL_FAILURE(effect.prepare(b));
  std::string from = effect.from(b);
  if (b.active_id() != from) {
    ASSERT_NO_FATAL_FAILURE(b.select(from));
  }
  ASSERT_NO_FATAL_FAILURE(b.take_keyboard());
  Json before = effect.before(b);
  size_t relayed = b.relayed();
  ASSERT_TRUE(press_keys(keys));
  EXPECT_TRUE(effect.done(b, before)) << "the shortcut " << id << " did not act";
  if (effect.ends_run) return;
  if (b.focus == Focus::chrome) {
    EXPECT_EQ(b.chrome_taken(), true);
  } else {
    EXPECT_TRUE(b.h.wait_until([&] { return b.relayed() > relayed; }, 5s));
    Json events = b.h.events("browser:shortcut");
    EXPECT_EQ(events.size(), relayed + 1);
    if (!events.empty()) {
      EXPECT_EQ(events.back(), id);
    }
  }
  ASSERT_NO_FATAL_FAILURE(effect.undo(b));
}

void press_every_declared_key(Harness& h, Focus focus) {
  Bench b{h, focus, {}, {}, {}};
  ASSERT_NO_FATAL_FAILURE(set_up(b));
  auto known = effects();
  auto keys = declared_keys();
  ASSERT_FALSE(keys.empty()) << "no keys read from " << VARNELLE_KEYS_DECLARATION;
  std::stable_partition(keys.begin(), keys.end(), [&](const DeclaredKey& key) {
    auto effect = known.find(key.id);
    return effect == known.end() || !effect->second.ends_run;
  });
  for (const auto& key : keys) {
    auto effect = known.find(key.id);
    if (effect == known.end()) {
      ADD_FAILURE() << "no effect known for the shortcut " << key.id << ": add one to effects()";
      continue;
    }
    std::vector<std::string> extras = {""};
    if (key.spec.starts_with("any ")) extras.push_back("ctrl");
    for (const auto& extra : extras) {
      std::string keys_pressed = xdotool_keys(key.spec, extra);
      SCOPED_TRACE(key.id + ": " + keys_pressed);
      ASSERT_NO_FATAL_FAILURE(press_declared(b, effect->second, key.id, keys_pressed));
    }
  }
}

// Notes the key values a page view's widget is given, as the shell's key hook reads them.
gboolean note_keyval(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (!event->is_modifier) static_cast<std::vector<unsigned>*>(data)->push_back(gdk_keyval_to_lower(event->keyval));
  return FALSE;
}

// Keys beside the declared ones, and Escape on a page at rest: neither the chrome nor the
// relay takes them.
void press_other_keys(Harness& h, Focus focus) {
  Bench b{h, focus, {}, {}, {}};
  ASSERT_NO_FATAL_FAILURE(set_up(b));
  struct Row {
    std::string keys;
    std::string seen;  // by the page
  };
  const std::vector<Row> rows = {
      {"ctrl+shift+j", "J"}, {"ctrl+F3", "F3"},      {"Escape", "Escape"},        {"ctrl+shift+0", ")"},
      {"ctrl+Left", "ArrowLeft"}, {"alt+Up", "ArrowUp"}, {"ctrl+shift+Prior", "PageUp"}, {"alt+j", "j"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys);
    ASSERT_NO_FATAL_FAILURE(b.select(b.a));
    ASSERT_NO_FATAL_FAILURE(b.take_keyboard());
    size_t relayed = b.relayed();
    int tabs = tab_count(h);
    ASSERT_TRUE(press_keys(row.keys));
    if (focus == Focus::chrome) {
      EXPECT_TRUE(h.wait_js("window.__keydowns.some((e) => e.key === " + Json(row.seen).dump() + ")", 5s));
      EXPECT_EQ(b.chrome_taken(), false);
    } else {
      EXPECT_TRUE(h.wait_js("page-" + b.a, "(window.__keys || []).includes(" + Json(row.seen).dump() + ")", 5s))
          << b.page_keys_of(b.a);
    }
    h.pump(100ms);
    EXPECT_EQ(b.relayed(), relayed);
    EXPECT_EQ(tab_count(h), tabs);
    EXPECT_EQ(b.active_id(), b.a);
    EXPECT_EQ(caption(h), "a2 - Wanderpane");
  }
}

}  // namespace

TEST(FeaturesDeclaredKeys, EveryKeyActsFromTheChrome) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  press_every_declared_key(h, Focus::chrome);
}

TEST(FeaturesDeclaredKeys, EveryKeyActsFromAPage) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  press_every_declared_key(h, Focus::page);
}

TEST(FeaturesDeclaredKeys, OtherKeysStayWithTheChromesControls) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  press_other_keys(h, Focus::chrome);
}

TEST(FeaturesDeclaredKeys, OtherKeysStayWithThePage) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  press_other_keys(h, Focus::page);
}

// A key shown beside a menu item is one of the declaration's: the relay takes it from a page.
TEST(FeaturesDeclaredKeys, MenusShowOnlyDeclaredKeys) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  Json menus = h.eval("return [...new Set([...document.querySelectorAll('[data-menu]')].map((a) => a.dataset.menu))];");
  ASSERT_FALSE(menus.empty());
  int shown = 0;
  for (const auto& name : menus) {
    std::string selector = "[data-menu=" + name.get<std::string>() + "]";
    SCOPED_TRACE(selector);
    for (const auto& entry : open_menu(h, selector)) {
      auto* label = GTK_IS_BIN(entry.widget) ? gtk_bin_get_child(GTK_BIN(entry.widget)) : nullptr;
      if (!label || !GTK_IS_ACCEL_LABEL(label)) continue;
      guint keyval = 0;
      GdkModifierType modifiers{};
      gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &keyval, &modifiers);
      if (!keyval) continue;
      ++shown;
      shell::KeyPress key{keyval, (modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0,
                          (modifiers & GDK_MOD1_MASK) != 0};
      EXPECT_TRUE(varnelle::shortcut_for_key(key)) << entry.label << " shows " << entry.keys << ", which is no shortcut's";
    }
    dismiss_menu(h);
  }
  EXPECT_GT(shown, 0);
}

// The relay names a key press as the engine names it to the chrome's keydown handler, which is
// how both find the same declared key: keys of every kind, pressed in a page that keeps them.
TEST(FeaturesDeclaredKeys, KeyPressesAreNamedAsTheEngineNamesThem) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  h.server().route("/", [](auto&, auto&) {
    return testing_support::Response{
        200, "text/html",
        testing_support::page("names",
                              "<style>html, body { margin: 0; height: 100%; }</style><div id=plain>Keys go here.</div>"
                              "<script>window.__named = []; addEventListener('keydown', (e) => {"
                              " window.__named.push([e.key, e.code]); e.preventDefault(); }, true);"
                              " addEventListener('mousemove', () => { window.__pointed = true; });</script>")};
  });
  ASSERT_TRUE(load(h, h.server().url("/names"), "names - Wanderpane"));
  ASSERT_TRUE(click_into_page(h));
  std::vector<unsigned> keyvals;
  gulong handler = g_signal_connect(h.native("page-1"), "key-press-event", G_CALLBACK(note_keyval), &keyvals);
  const std::vector<std::string> keys = {
      "a",         "shift+t", "7",         "KP_1",   "KP_7",      "KP_Add", "KP_Subtract", "equal",    "minus",
      "plus",      "semicolon", "slash",   "Tab",    "shift+Tab", "Prior",  "Next",        "KP_Prior", "KP_Next",
      "Left",      "Right",   "Up",        "Down",   "KP_Left",   "KP_Up",  "Home",        "End",      "KP_Home",
      "Delete",    "Insert",  "BackSpace", "Return", "KP_Enter",  "Escape", "F1",          "F2",       "F12",
  };
  for (const auto& key : keys) ASSERT_TRUE(press_keys(key)) << key;
  ASSERT_TRUE(press_keys("x"));
  ASSERT_TRUE(h.wait_until([&] { return !keyvals.empty() && keyvals.back() == GDK_KEY_x; }, 5s));
  ASSERT_TRUE(h.wait_js("page-1", "window.__named.at(-1)?.[0] === 'x'", 5s));
  g_signal_handler_disconnect(h.native("page-1"), handler);
  Json seen = h.eval("page-1", "return window.__named.filter(([key]) => !['Shift', 'NumLock'].includes(key));");
  ASSERT_EQ(seen.size(), keyvals.size()) << seen;
  ASSERT_EQ(seen.size(), keys.size() + 1) << seen;
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    std::string engine = seen[i][0];
    // The engine leaves Shift+Tab unnamed; the chrome knows it by its code.
    if (engine == "Unidentified" && seen[i][1] == "Tab") engine = "tab";
    std::transform(engine.begin(), engine.end(), engine.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(varnelle::key_name(keyvals[i]), engine) << gdk_keyval_name(keyvals[i]);
  }
}
