// File formats the generator writes: PNG (our own encoder, no metadata chunks), the ICO and
// ICNS containers around PNG entries, the JPEG top strip and raw RGBA.
#pragma once

#include "raster.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace artgen {

using Bytes = std::vector<std::uint8_t>;

// 8-bit RGBA (colour type 6); only IHDR, IDAT and IEND.
[[nodiscard]] Bytes encode_png(const Image& image);

// Windows icon whose entries are PNG images (each at most 256 px square).
[[nodiscard]] Bytes encode_ico(const std::vector<Image>& sizes);

// Apple icon family with PNG entries of 32 (ic05 is ARGB, so 32 goes as "ic11"), 128 ("ic07"),
// 256 ("ic08") and 512 ("ic09") pixels; other sizes are skipped.
[[nodiscard]] Bytes encode_icns(const std::vector<Image>& sizes);

// 2-pixel-wide vertical gradient saved through gdk-pixbuf.
void write_gradient_jpeg(const std::filesystem::path& path, int width, int height,
                         std::uint32_t top_rgb, std::uint32_t bottom_rgb);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_png(const std::filesystem::path& path, const Image& image);

}  // namespace artgen
