// Decoding of the commands' named arguments, as the command table types them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/downloads.h"
#include "pages/find.h"
#include "pages/navigation.h"
#include "pages/page_view.h"
#include "shell/result.h"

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
  shell::Result<bool> optional_flag(const char* name, bool otherwise) const;  // `otherwise` when absent or null
  shell::Result<FindAction> find_action(const char* name) const;
  shell::Result<std::string> optional_text(const char* name) const;  // "" when absent or null

 private:
  shell::Failure invalid(const char* name, const std::string& why) const;
  const nlohmann::json* find(const char* name) const;

  std::string command_;
  const nlohmann::json& args_;
};

}  // namespace varnelle
