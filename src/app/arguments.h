// Decoding of the commands' named arguments, as the command table types them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/download_command.h"
#include "app/favorites_file.h"
#include "pages/find.h"
#include "pages/navigation.h"
#include "pages/page_view.h"
#include "shell/result.h"
#include "shell/suggestion_popup.h"

namespace varnelle {

// Reads one argument of one command; failures are the bridge's argument errors, naming both.
class Arguments {
 public:
  Arguments(std::string command, const nlohmann::json& args) : command_(std::move(command)), args_(args) {}

  shell::Result<TabId> tab_id(const char* name) const;
  shell::Result<std::optional<TabId>> optional_tab_id(const char* name) const;
  shell::Result<std::string> address(const char* name) const;
  shell::Result<std::optional<std::string>> optional_address(const char* name) const;
  shell::Result<Navigation> action(const char* name) const;
  shell::Result<std::optional<double>> optional_zoom(const char* name) const;
  shell::Result<Viewport> viewport(const char* name) const;
  shell::Result<std::uint32_t> download_id(const char* name) const;
  shell::Result<DownloadAction> download_action(const char* name) const;
  shell::Result<std::uint32_t> request_id(const char* name) const;
  shell::Result<bool> flag(const char* name) const;
  shell::Result<std::optional<bool>> optional_flag(const char* name) const;
  shell::Result<FindAction> find_action(const char* name) const;
  shell::Result<std::string> optional_text(const char* name) const;  // "" when absent or null
  shell::Result<FavoritesFileAction> favorites_file_action(const char* name) const;
  // The address suggestions to show; nullopt (absent or null) hides them.
  shell::Result<std::optional<shell::SuggestionList>> optional_suggestions(const char* name) const;

 private:
  shell::Failure invalid(const char* name, const std::string& why) const;
  const nlohmann::json* find(const char* name) const;

  std::string command_;
  const nlohmann::json& args_;
};

// One argument: the name the chrome sends and the reader that types it.
template <class T>
struct Argument {
  const char* name;
  shell::Result<T> (Arguments::*read)(const char*) const;
};

// The argument types, as the rows of the command table name them: a new type is a reader
// above and one line here.
namespace arg {
inline Argument<TabId> tab_id(const char* name) { return {name, &Arguments::tab_id}; }
inline Argument<std::optional<TabId>> optional_tab_id(const char* name) { return {name, &Arguments::optional_tab_id}; }
inline Argument<std::string> address(const char* name) { return {name, &Arguments::address}; }
inline Argument<std::optional<std::string>> optional_address(const char* name) {
  return {name, &Arguments::optional_address};
}
inline Argument<Navigation> action(const char* name) { return {name, &Arguments::action}; }
inline Argument<std::optional<double>> optional_zoom(const char* name) { return {name, &Arguments::optional_zoom}; }
inline Argument<Viewport> viewport(const char* name) { return {name, &Arguments::viewport}; }
inline Argument<std::uint32_t> download_id(const char* name) { return {name, &Arguments::download_id}; }
inline Argument<DownloadAction> download_action(const char* name) { return {name, &Arguments::download_action}; }
inline Argument<std::uint32_t> request_id(const char* name) { return {name, &Arguments::request_id}; }
inline Argument<bool> flag(const char* name) { return {name, &Arguments::flag}; }
inline Argument<std::optional<bool>> optional_flag(const char* name) { return {name, &Arguments::optional_flag}; }
inline Argument<FindAction> find_action(const char* name) { return {name, &Arguments::find_action}; }
inline Argument<std::string> optional_text(const char* name) { return {name, &Arguments::optional_text}; }
inline Argument<FavoritesFileAction> favorites_file_action(const char* name) {
  return {name, &Arguments::favorites_file_action};
}
inline Argument<std::optional<shell::SuggestionList>> optional_suggestions(const char* name) {
  return {name, &Arguments::optional_suggestions};
}
}  // namespace arg

}  // namespace varnelle
