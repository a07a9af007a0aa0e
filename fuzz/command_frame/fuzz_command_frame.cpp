// Fuzz target: the command frame's argument decoding. One byte picks the command, the rest
// is JSON text (or any bytes) as the bridge hands it over. Each command's arguments are
// decoded in the command table's order, stopping at the first refusal, exactly as the frame
// does; what decodes then goes through the commands' own display-free checks. Every input
// must end in values or in one refusal that names the command and the argument.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "app/arguments.h"
#include "pages/download_policy.h"
#include "pages/find.h"
#include "pages/hooks.h"
#include "pages/navigation.h"
#include "pages/page_view.h"
#include "pages/permissions.h"
#include "downloads/download_names.h"

namespace {

using varnelle::Arguments;

constexpr const char* kNames[] = {"open_page", "navigate_page", "page_state", "present_page", "close_page",
                                  "Open_page", "answer_permission", "download", "find_in_page"};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// A refusal is the bridge's argument error naming both the argument and the command.
template <typename T>
bool decoded(const shell::Result<T>& result, const char* command, const char* argument) {
  if (result) return true;
  std::string expected = std::string("invalid args `") + argument + "` for command `" + command + "`: ";
  if (!result.error().starts_with(expected)) fail("unexpected refusal text: " + result.error());
  return false;
}

// What the page host sends back must stay valid JSON whatever text it carries.
void check_json(const std::string& text) {
  if (nlohmann::json::parse(text, nullptr, false).is_discarded()) fail("invalid JSON produced: " + text);
}

void check_address(const std::string& text) {
  if (auto address = varnelle::page_url(text)) {
    if (!varnelle::allow_page(address.value())) fail("page_url let through a refused address: " + text);
    check_json(varnelle::page_event_json({1, address.value().href(), std::nullopt, true}));
  }
  check_json(varnelle::page_event_json({0, std::nullopt, text, std::nullopt}));
  check_json(varnelle::navigation_state_json({true, false, std::nullopt, text}));
  check_json(varnelle::permission_event_json({1, 2, shell::PermissionKind::camera, text}));
  check_json(varnelle::download_event_json({1, text, shell::DownloadState::failed, 0, 0, text}));
  check_json(varnelle::blocked_download_json(text));
}

// Whatever a server or a page suggests, the file name stays one plain name in the folder.
void check_file_name(const std::string& text) {
  for (const std::string& name : {shell::plain_file_name(text), shell::numbered_file_name(shell::plain_file_name(text), 9999)}) {
    if (name.empty() || name.size() > shell::kMaxFileNameBytes) fail("file name of a bad length: " + name);
    if (name.find('/') != std::string::npos || name.front() == '.' || name.front() == ' ') fail("unsafe file name: " + name);
    if (!g_utf8_validate(name.data(), name.size(), nullptr)) fail("file name not UTF-8: " + name);
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7f) fail("control character in file name: " + name);
  }
}

void decode(const char* command, const nlohmann::json& json) {
  Arguments args(command, json);
  std::string_view name = command;
  if (name == "open_page") {
    auto id = args.tab_id("id");
    if (!decoded(id, command, "id")) return;
    auto url = args.address("url");
    if (!decoded(url, command, "url")) return;
    check_address(url.value());
  } else if (name == "navigate_page") {
    auto id = args.tab_id("id");
    if (!decoded(id, command, "id")) return;
    auto action = args.action("action");
    if (!decoded(action, command, "action")) return;
    auto url = args.optional_address("url");
    if (!decoded(url, command, "url")) return;
    auto zoom = args.optional_zoom("zoom");
    if (!decoded(zoom, command, "zoom")) return;
    if (url.value()) check_address(*url.value());
  } else if (name == "page_state" || name == "close_page") {
    auto id = args.tab_id("id");
    if (!decoded(id, command, "id")) return;
    if (varnelle::page_label(id.value()) != "page-" + std::to_string(id.value())) fail("bad label");
  } else if (name == "present_page") {
    auto id = args.optional_tab_id("id");
    if (!decoded(id, command, "id")) return;
    auto viewport = args.viewport("viewport");
    if (!decoded(viewport, command, "viewport")) return;
    volatile bool valid = varnelle::viewport_valid(viewport.value());
    (void)valid;
  } else if (name == "answer_permission") {
    auto id = args.tab_id("id");
    if (!decoded(id, command, "id")) return;
    auto request = args.request_id("request");
    if (!decoded(request, command, "request")) return;
    auto allow = args.flag("allow");
    if (!decoded(allow, command, "allow")) return;
  } else if (name == "download") {
    auto id = args.download_id("id");
    if (!decoded(id, command, "id")) return;
    auto action = args.download_action("action");
    if (!decoded(action, command, "action")) return;
  } else if (name == "find_in_page") {
    auto id = args.tab_id("id");
    if (!decoded(id, command, "id")) return;
    auto action = args.find_action("action");
    if (!decoded(action, command, "action")) return;
    auto text = args.optional_text("text");
    if (!decoded(text, command, "text")) return;
    check_json(varnelle::find_result_json({varnelle::kFindLimit, static_cast<unsigned>(text.value().size()), true}));
  }
  // Any other name never reaches a command: the frame does not take it.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* command = kNames[data[0] % std::size(kNames)];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) {
    // Bytes that are no JSON: the bridge would refuse them; the decoding must hold up
    // against their text taken as a value too.
    args = nlohmann::json::object({{"id", std::string(text)}, {"url", std::string(text)},
                                   {"action", std::string(text)}, {"viewport", std::string(text)},
                                   {"request", std::string(text)}, {"allow", std::string(text)},
                                   {"text", std::string(text)}});
  }
  check_file_name(std::string(text));
  decode(command, args);
  // Wrapped as the chrome's injected script sends them, and as the bridge unwraps them.
  nlohmann::json call = {{"command", command}, {"args", args}};
  decode(command, call.value("args", nlohmann::json::object()));
  return 0;
}
