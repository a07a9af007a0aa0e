#include "pages/page_menu.h"

#include "pages/chrome_events.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace varnelle {
namespace {

// Characters of the selection the label shows before it is cut short.
constexpr long kLabelCharacters = 15;
// A search asks for no more than this; a whole page selected is not a query.
constexpr std::size_t kMaxSearchBytes = 1024;

bool dropped(gunichar c) {
  GUnicodeType type = g_unichar_type(c);
  return type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT || type == G_UNICODE_UNASSIGNED ||
         type == G_UNICODE_SURROGATE || type == G_UNICODE_PRIVATE_USE;
}

// An address of the page's that a new tab or a download may take.
std::string web_address(const std::string& uri) {
  auto address = url::parse(uri);
  return address && allow_page(*address) ? address->href() : "";
}

void open_in_tab(shell::App& app, const nlohmann::ordered_json& what) { tell_chrome(app, "browser:open", what); }

std::function<void()> save_as(shell::App& app, TabId id, std::string address) {
  return [&app, id, address] {
    if (shell::ViewRef view = app.find(page_label(id)); view && view->alive()) app.downloads().save_as(*view, address);
  };
}

}  // namespace

std::string search_text(std::string_view selection) {
  if (!g_utf8_validate(selection.data(), static_cast<gssize>(selection.size()), nullptr)) return "";
  std::string text;
  bool space = false;
  for (const char* c = selection.data(); c < selection.data() + selection.size(); c = g_utf8_next_char(c)) {
    gunichar u = g_utf8_get_char(c);
    if (g_unichar_isspace(u)) {
      space = !text.empty();
      continue;
    }
    if (dropped(u)) continue;
    char buffer[6];
    std::string letter(buffer, g_unichar_to_utf8(u, buffer));
    if (text.size() + letter.size() + (space ? 1 : 0) > kMaxSearchBytes) break;
    if (space) text += ' ';
    space = false;
    text += letter;
  }
  return text;
}

std::string search_label(std::string_view text) {
  std::string shown(text);
  if (g_utf8_strlen(shown.c_str(), -1) > kLabelCharacters) {
    shown.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(shown.c_str(), kLabelCharacters) - shown.c_str()));
    shown += "…";
  }
  std::string label = "_Search Google for \"";
  for (char c : shown) label += c == '_' ? std::string("__") : std::string(1, c);
  return label + "\"";
}

std::vector<shell::MenuExtra> page_menu_items(shell::App& app, TabId id, const shell::MenuTarget& target) {
  using Place = shell::MenuExtra::Place;
  std::vector<shell::MenuExtra> items;
  if (std::string link = web_address(target.link); !link.empty()) {
    // Like a middle click: the link waits in a tab of its own while the user reads on.
    items.push_back({"Open Link in New _Tab", [&app, link] { open_in_tab(app, {{"url", link}, {"background", true}}); }});
    items.push_back({"Save Lin_k As…", save_as(app, id, link), Place::instead, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK});
  }
  if (std::string image = web_address(target.image); !image.empty())
    items.push_back({"Sa_ve Image As…", save_as(app, id, image), Place::instead, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK});
  if (std::string text = search_text(target.selection); !text.empty())
    items.push_back({search_label(text), [&app, text] { open_in_tab(app, {{"search", text}}); }, Place::last});
  return items;
}

}  // namespace varnelle
