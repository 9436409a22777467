/*
 * Paints one-colour PNGs in memory with GDK, without fixture files, and writes byte strings to
 * disk.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"

// Picture files that the tests of pictures and backdrops write.
namespace ravu::native::testing {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream closes at the end of this statement, so the file can be read on return.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of one colour, as the texture saver writes it.
inline std::string png(int width, int height, std::uint32_t rgba) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Red is the highest byte: 0x3b6fd8ff gives 3b, 6f, d8 and alpha ff.
    pixels[i] = rgba >> 24;
    pixels[i + 1] = (rgba >> 16) & 0xff;
    pixels[i + 2] = (rgba >> 8) & 0xff;
    pixels[i + 3] = rgba & 0xff;
  }
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture = gtk::Ref<GdkTexture>::adopt(
      gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, width * 4));
  // The texture keeps its own reference to the pixels, so ours can go.
  g_bytes_unref(bytes);
  auto* saved = gdk_texture_save_to_png_bytes(texture.get());
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(saved, &size));
  // The size is passed because PNG data contains zero bytes.
  std::string out(data, size);
  g_bytes_unref(saved);
  return out;
}

}  // namespace ravu::native::testing
