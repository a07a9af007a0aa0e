// File names for downloads: what a server or a page suggests, reduced to a plain name that
// stays inside the download folder, and the names tried when that one is taken.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::size_t kMaxFileNameBytes = 255;

// The last path part of `suggested`, without leading dots or spaces, control or direction
// characters, or invalid UTF-8, cut to 255 bytes (keeping a short extension); "download"
// when nothing is left.
std::string plain_file_name(std::string_view suggested);

// "name (n).ext" for n >= 1, within 255 bytes; `name` itself for n == 0.
std::string numbered_file_name(std::string_view name, int n);

// A template for g_mkstemp beside the final name: hidden, recognisably ours, short enough
// that the engine's own suffix still fits.
std::string partial_file_template(std::string_view name);

}  // namespace shell
