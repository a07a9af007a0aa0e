/*
 * Encodes images as PNG, wraps finished PNGs in ICO and ICNS containers, and puts the resulting
 * bytes on disk; only the JPEG strip is handed to gdk-pixbuf. encode_png filters the rows,
 * deflates them with zlib and frames the result as chunks, and both containers call it for their
 * entries. The encode functions build byte vectors in memory and touch no files. Failures in zlib,
 * in saving or in writing surface as std::runtime_error.
 */
#include "files.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace artgen {
namespace {

void put_u32_be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}
void put_u16_le(Bytes& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void put_u32_le(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
}

// The length field counts the data alone while the CRC covers type plus data, so start is taken
// after the length is written. Empty data still gives a complete 12-byte chunk, which is what IEND
// needs.
void put_chunk(Bytes& out, const char type[4], const Bytes& data) {
  put_u32_be(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = crc32(0, out.data() + start, uInt(out.size() - start));
  put_u32_be(out, std::uint32_t(crc));
}

// Returns the neighbour closest to a + b - c, ties going to a and then b as the PNG standard
// demands; another order would make decoders rebuild different pixels. With a = 10, b = 20, c =
// 12, p is 18, the distances are 8, 2 and 6, and b wins.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// One scanline run through PNG filter `type` (0..4), 4 bytes per pixel.
Bytes filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::size_t len, int type) {
  Bytes out(len + 1);
  out[0] = std::uint8_t(type);
  for (std::size_t i = 0; i < len; ++i) {
    // The same channel one pixel to the left; neighbours outside the image count as zero.
    const int a = i >= 4 ? row[i - 4] : 0;
    const int b = prev ? prev[i] : 0;
    const int c = (prev && i >= 4) ? prev[i - 4] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = paeth(a, b, c); break;
      default: break;
    }
    // The cast wraps modulo 256 and a decoder undoes it by adding: 5 - 10 is stored as 251, and
    // 251 + 10 wraps back to 5.
    out[i + 1] = std::uint8_t(row[i] - predicted);
  }
  return out;
}

// Reads each byte as signed, so 251 costs 5 and not 251. Index 0 holds the filter type and is left
// out.
long row_cost(const Bytes& filtered) {
  long cost = 0;
  for (std::size_t i = 1; i < filtered.size(); ++i) cost += std::abs(int(std::int8_t(filtered[i])));
  return cost;
}

// Filter type -1 picks per row by the minimum-sum-of-absolute-differences rule.
Bytes filtered_image(const Image& image, int fixed_type) {
  const std::size_t len = std::size_t(image.width) * 4;
  Bytes out;
  for (int y = 0; y < image.height; ++y) {
    const auto* row = &image.rgba[y * len];
    // Prediction uses the unfiltered row above, because a decoder has already restored that row
    // when it reaches this one.
    const auto* prev = y > 0 ? &image.rgba[(y - 1) * len] : nullptr;
    Bytes best;
    for (int type = 0; type <= 4; ++type) {
      if (fixed_type >= 0 && type != fixed_type) continue;
      Bytes candidate = filter_row(row, prev, len, type);
      // The strict comparison keeps the lower filter type on a tie.
      if (best.empty() || row_cost(candidate) < row_cost(best)) best = std::move(candidate);
    }
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

// One deflate call is enough because deflateBound sizes the buffer for the worst case. Window bits
// of 15 select the zlib wrapper that IDAT requires.
Bytes deflate_bytes(const Bytes& raw, int strategy) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, strategy) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  Bytes out(deflateBound(&zs, uLong(raw.size())));
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = uInt(raw.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

Bytes encode_png(const Image& image) {
  // Small icons: try every fixed filter and the adaptive one, two strategies, keep the smallest.
  const bool small = image.width * image.height <= 64 * 64;
  Bytes best;
  // Small images get six filter choices times two strategies, twelve compressions; larger ones
  // only the adaptive choice, so two.
  for (int type = -1; type <= (small ? 4 : -1); ++type)
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED}) {
      Bytes z = deflate_bytes(filtered_image(image, type), strategy);
      if (best.empty() || z.size() < best.size()) best = std::move(z);
    }
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put_u32_be(header, std::uint32_t(image.width));
  put_u32_be(header, std::uint32_t(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", best);
  put_chunk(out, "IEND", {});
  return out;
}

// All PNGs are encoded before the directory is written, since each entry states its image's length
// and position ahead of the image data.
Bytes encode_ico(const std::vector<Image>& sizes) {
  std::vector<Bytes> pngs;
  for (const auto& image : sizes) pngs.push_back(encode_png(image));
  Bytes out;
  put_u16_le(out, 0);  // reserved
  put_u16_le(out, 1);  // icon
  put_u16_le(out, std::uint16_t(sizes.size()));
  // Image data follows the 6-byte header and 16 bytes per entry, so with four images the first
  // starts at 70.
  std::uint32_t offset = 6 + 16 * std::uint32_t(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // One byte cannot hold 256, so the format writes it as 0.
    out.push_back(std::uint8_t(sizes[i].width >= 256 ? 0 : sizes[i].width));
    out.push_back(std::uint8_t(sizes[i].height >= 256 ? 0 : sizes[i].height));
    out.push_back(0);     // no palette
    out.push_back(0);     // reserved
    put_u16_le(out, 1);   // planes
    put_u16_le(out, 32);  // bits per pixel
    put_u32_le(out, std::uint32_t(pngs[i].size()));
    put_u32_le(out, offset);
    offset += std::uint32_t(pngs[i].size());
  }
  for (const auto& png : pngs) out.insert(out.end(), png.begin(), png.end());
  return out;
}

Bytes encode_icns(const std::vector<Image>& sizes) {
  Bytes body;
  for (const auto& image : sizes) {
    const char* type = image.width == 32    ? "ic11"
                       : image.width == 128 ? "ic07"
                       : image.width == 256 ? "ic08"
                       : image.width == 512 ? "ic09"
                                            : nullptr;
    if (!type) continue;
    const Bytes png = encode_png(image);
    body.insert(body.end(), type, type + 4);
    // An entry's length includes its own 8-byte header, as does the total in the file header.
    put_u32_be(body, std::uint32_t(png.size() + 8));
    body.insert(body.end(), png.begin(), png.end());
  }
  Bytes out = {'i', 'c', 'n', 's'};
  put_u32_be(out, std::uint32_t(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void write_gradient_jpeg(const std::filesystem::path& path, int width, int height,
                         std::uint32_t top_rgb, std::uint32_t bottom_rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // Rows may be padded, so pixels are addressed through the stride and not width * 3.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Dividing by height - 1 puts the exact end colours on the first and last rows; a single row
    // takes the top colour and avoids a division by zero.
    const double t = height > 1 ? double(y) / (height - 1) : 0.0;
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const double from = (top_rgb >> shift) & 0xff, to = (bottom_rgb >> shift) & 0xff;
      const auto value = guchar(std::lround(from + (to - from) * t));
      for (int x = 0; x < width; ++x) pixels[y * stride + x * 3 + c] = value;
    }
  }
  GError* error = nullptr;
  const bool saved =
      gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "100", nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    // Copied before g_error_free releases the text.
    const std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("saving " + path.string() + ": " + message);
  }
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps newline translation away from the encoded bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_png(const std::filesystem::path& path, const Image& image) {
  write_file(path, encode_png(image));
}

}  // namespace artgen
