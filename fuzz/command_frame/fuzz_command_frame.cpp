// Fuzz target: the command frame's argument decoding. An input is a command name, a line
// feed, then JSON text (or any bytes) as the bridge hands it over. A name of the command
// table has its arguments decoded by that row, in its order, stopping at the first refusal,
// exactly as the frame does; any other name must find no row. The values go through the
// commands' own display-free checks whatever the name. Every input must end in values or in one refusal
// that names the command and one of its arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "app/arguments.h"
#include "app/command_frame.h"
#include "pages/download_policy.h"
#include "pages/find.h"
#include "pages/hooks.h"
#include "pages/navigation.h"
#include "pages/page_view.h"
#include "pages/permissions.h"
#include "downloads/download_names.h"

namespace {

using varnelle::Arguments;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// A refusal is the bridge's argument error naming the command and one of its arguments.
void check_refusal(const varnelle::Command& command, const std::string& refusal) {
  for (std::string_view argument : command.arguments) {
    std::string expected = "invalid args `" + std::string(argument) + "` for command `" + std::string(command.name) + "`: ";
    if (refusal.starts_with(expected)) return;
  }
  fail("unexpected refusal text: " + refusal);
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

// The checks the commands make of their values, whichever command carried them.
void check_values(const nlohmann::json& json) {
  Arguments args("any", json);
  if (auto url = args.address("url")) check_address(url.value());
  if (auto id = args.tab_id("id"); id && varnelle::page_label(id.value()) != "page-" + std::to_string(id.value()))
    fail("bad label");
  if (auto viewport = args.viewport("viewport")) {
    volatile bool valid = varnelle::viewport_valid(viewport.value());
    (void)valid;
  }
  if (auto text = args.optional_text("text"))
    check_json(varnelle::find_result_json({varnelle::kFindLimit, static_cast<unsigned>(text.value().size()), true}));
}

void decode(std::string_view name, const nlohmann::json& json) {
  check_values(json);
  const varnelle::Command* command = varnelle::find_command(name);
  // Any other name never reaches a command: the frame does not take it.
  if (!command) return;
  if (command->name != name) fail("a row answered for another name: " + std::string(name));
  shell::Call call{std::string(name), json, nullptr, nullptr};
  if (auto decoded = command->decode(call); !decoded) check_refusal(*command, decoded.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  std::string_view name = input.substr(0, line_end);
  std::string_view text = input.substr(line_end + 1);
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
  decode(name, args);
  // Wrapped as the chrome's injected script sends them, and as the bridge unwraps them.
  nlohmann::json call = {{"command", name}, {"args", args}};
  decode(name, call.value("args", nlohmann::json::object()));
  return 0;
}
