/*
 * Loads a picture file into a texture by one of two routes, chosen from the file's name. SVG text
 * is read whole and rendered at a bounded size; other files have their header probed before GDK
 * decodes them. Both routes first pass check_file, and both test the dimensions before the costly
 * step. The SVG text stays attached to its texture as object data, where svg_document_of finds it.
 */
#include "ravu/native/linux/kinds/picture_read.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/gtk/owned.hpp"

namespace ravu::native::kinds {
namespace {

constexpr const char* kSvgDocumentKey = "ravu-svg-document";

// A regular file no larger than the limit.
Result<void> check_file(const std::string& path, const PictureLimits& limits) {
  struct stat info{};
  // stat follows symbolic links, so a link to a regular file passes, and it does not block on a
  // pipe as opening one can.
  if (::stat(path.c_str(), &info) != 0) return fail(os_error(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a file");
  if (static_cast<std::uint64_t>(info.st_size) > limits.max_file_bytes)
    return fail("the file is too large");
  return {};
}

Result<gtk::Ref<GdkTexture>> read_svg(const std::string& path, const PictureLimits& limits) {
  auto text = TRY(read_svg_document(path, limits));
  auto size = gtk::svg_intrinsic_size(text);
  if (!size) return fail("not an SVG document with a size");
  auto [width, height] = *size;
  // The comparison is negated so that NaN fails too, since NaN >= 1 is false.
  if (!(width >= 1 && height >= 1) || !std::isfinite(width) || !std::isfinite(height))
    return fail("the drawing has no size");
  // Never above 1, so small drawings are not enlarged. With a limit of 2048, 4096 by 1024 becomes
  // 2048 by 512.
  double factor = std::min(1.0, limits.max_svg_side / std::max(width, height));
  // A very thin drawing keeps at least one pixel: 10000 by 1 scales by 0.2048, and its height
  // would round to 0.
  int shown_width = std::max(1, static_cast<int>(std::lround(width * factor)));
  int shown_height = std::max(1, static_cast<int>(std::lround(height * factor)));
  auto paintable = gtk::svg_paintable(text, shown_width, shown_height);
  if (!paintable) return fail("the drawing does not render");
  // The document goes with its texture, so that it can be drawn again at other sizes.
  g_object_set_data_full(
      G_OBJECT(paintable.get()), kSvgDocumentKey,
      new std::shared_ptr<const std::string>(std::make_shared<const std::string>(std::move(text))),
      [](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); });
  return gtk::Ref<GdkTexture>::share(GDK_TEXTURE(paintable.get()));
}

Result<gtk::Ref<GdkTexture>> read_raster(const std::string& path, const PictureLimits& limits) {
  int width = 0, height = 0;
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr)
    return fail("not a picture format that can be read");
  // Both bounds are needed: by default 16384 by 16384 passes the side limit, but its 268435456
  // pixels exceed the 33554432 allowed. The 64-bit product cannot overflow.
  if (width <= 0 || height <= 0 || width > limits.max_side || height > limits.max_side ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.max_pixels)
    return fail(std::format("a picture of {} by {} pixels is too large", width, height));
  gtk::ErrorPtr error;
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gdk_texture_new_from_filename(path.c_str(), gtk::out(error)));
  if (!texture) return fail(gtk::message_of(error));
  return texture;
}

}  // namespace

bool is_svg_path(std::string_view path) { return path.ends_with(".svg") || path.ends_with(".SVG"); }

Result<std::string> read_svg_document(const std::string& path, const PictureLimits& limits) {
  TRY(check_file(path, limits));
  gtk::ErrorPtr error;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, gtk::out(error)))
    return fail(gtk::message_of(error));
  // Copied by length, so a zero byte in the file does not cut the text short.
  std::string text(contents, length);
  g_free(contents);
  // The file may have grown since it was looked at.
  if (text.size() > limits.max_file_bytes) return fail("the drawing is too large");
  return text;
}

std::shared_ptr<const std::string> svg_document_of(GdkTexture* texture) {
  auto* document = static_cast<std::shared_ptr<const std::string>*>(
      texture != nullptr ? g_object_get_data(G_OBJECT(texture), kSvgDocumentKey) : nullptr);
  // The caller gets its own share of the document, which may outlive the texture.
  return document != nullptr ? *document : nullptr;
}

Result<gtk::Ref<GdkTexture>> read_picture(const std::string& path, const PictureLimits& limits) {
  TRY(check_file(path, limits));
  return is_svg_path(path) ? read_svg(path, limits) : read_raster(path, limits);
}

}  // namespace ravu::native::kinds
