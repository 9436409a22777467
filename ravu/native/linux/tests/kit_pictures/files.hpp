#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <zlib.h>

#include "ravu/native/linux/gtk/object.hpp"

// Picture files for the tests of the kinds that show them: good ones, and hostile ones.
namespace ravu::native::testing {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of one colour, as the texture saver writes it.
inline std::string png(int width, int height, std::uint32_t rgba) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = rgba >> 24;
    pixels[i + 1] = (rgba >> 16) & 0xff;
    pixels[i + 2] = (rgba >> 8) & 0xff;
    pixels[i + 3] = rgba & 0xff;
  }
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture = gtk::Ref<GdkTexture>::adopt(
      gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, width * 4));
  g_bytes_unref(bytes);
  auto* saved = gdk_texture_save_to_png_bytes(texture.get());
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(saved, &size));
  std::string out(data, size);
  g_bytes_unref(saved);
  return out;
}

inline void chunk(std::string& out, std::string_view type, std::string_view data) {
  auto be32 = [&](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type) + std::string(data);
  out += body;
  be32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A well-formed PNG whose header announces a picture of `side` by `side` pixels, followed by a
// small deflated run of zeros: decoding it would take gigabytes.
inline std::string bomb(std::uint32_t side) {
  std::string header;
  for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((side >> shift) & 0xff);
  header += header;
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string zeros(1 << 20, '\0');
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(zeros.size())));
  uLongf packed_size = packed.size();
  compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
  chunk(out, "IEND", "");
  return out;
}

}  // namespace ravu::native::testing
