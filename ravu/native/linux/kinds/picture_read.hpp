#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "platform/src/error.hpp"
#include "ravu/native/linux/gtk/object.hpp"

// Reading a picture file into a texture, bounded so that a hostile file (a huge drawing, a
// decompression bomb, a truncated file) fails cleanly instead of taking the memory or the time of
// the program. Pure of any widget: any thread may read.
namespace ravu::native::kinds {

// The bounds of one read. A file larger than `max_file_bytes` is not read; a raster picture whose
// header announces more than `max_pixels` pixels, or a side longer than `max_side`, is not decoded;
// an SVG drawing is rendered with its longer side at most `max_svg_side` pixels.
struct PictureLimits {
  std::size_t max_file_bytes = 64u << 20;
  std::uint64_t max_pixels = 32u << 20;
  int max_side = 16384;
  int max_svg_side = 2048;
};

// Whether the path names an SVG document: it ends in ".svg" or ".SVG", exactly.
bool is_svg_path(std::string_view path);

// The whole of an SVG document file, within the file bound of the limits. Only a regular file is
// read, so that a path naming a pipe or a device neither blocks nor reads without end.
Result<std::string> read_svg_document(const std::string& path, const PictureLimits& limits = {});

// The texture of the picture file: an SVG document rendered at its own size (scaled down to the
// limits), anything else through the texture loader after its header was checked. Fails with a
// text that says why.
Result<gtk::Ref<GdkTexture>> read_picture(const std::string& path,
                                          const PictureLimits& limits = {});

// The SVG document that a texture of `read_picture` was rendered from; none for a raster picture.
std::shared_ptr<const std::string> svg_document_of(GdkTexture* texture);

}  // namespace ravu::native::kinds
