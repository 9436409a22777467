#include "ravu/native/linux/tray/icon.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <limits>
#include <memory>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include "platform/src/files.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/owned.hpp"

namespace ravu::native::tray {
namespace {

constexpr std::size_t png_memory_limit = 64 * 1024 * 1024;

struct DestroySurface {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct DestroyContext {
  void operator()(cairo_t* context) const noexcept { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, DestroySurface>;
using Context = std::unique_ptr<cairo_t, DestroyContext>;

using Decoded = std::expected<std::vector<Pixmap>, std::string>;

std::expected<Surface, std::string> target_surface(std::uint32_t width, std::uint32_t height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                             static_cast<int>(height)));
  if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::format("failed to allocate {}x{} pixmap", width, height));
  }
  return surface;
}

// The surface's pixels (premultiplied, native-endian words) as premultiplied RGBA bytes.
std::string surface_rgba(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  std::string rgba;
  rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t word = row[x];
      rgba.push_back(static_cast<char>((word >> 16) & 0xFF));
      rgba.push_back(static_cast<char>((word >> 8) & 0xFF));
      rgba.push_back(static_cast<char>(word & 0xFF));
      rgba.push_back(static_cast<char>(word >> 24));
    }
  }
  return rgba;
}

Pixmap from_surface(cairo_surface_t* surface) {
  return {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
          unpremultiply_rgba_to_argb(surface_rgba(surface))};
}

Decoded decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return std::unexpected(std::string(image.message));
  }
  if (image.width == 0 || image.height == 0) {
    png_image_free(&image);
    return std::unexpected("PNG has zero width or height");
  }
  image.format = PNG_FORMAT_RGBA;
  auto size = static_cast<std::uint64_t>(image.width) * image.height * 4;
  if (size > png_memory_limit) {
    png_image_free(&image);
    return std::unexpected("PNG image buffer size overflow");
  }
  std::string rgba(static_cast<std::size_t>(size), '\0');
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return std::unexpected(message);
  }
  auto width = image.width, height = image.height;
  std::vector<Pixmap> pixmaps;
  std::string premultiplied;
  Surface source;
  for (auto target : icon_sizes) {
    auto [w, h] = scaled_size(static_cast<float>(width), static_cast<float>(height), target);
    if (w == width && h == height) {
      Pixmap pixmap{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), {}};
      pixmap.bytes.reserve(rgba.size());
      for (std::size_t at = 0; at + 4 <= rgba.size(); at += 4) {
        pixmap.bytes.push_back(rgba[at + 3]);
        pixmap.bytes.append(rgba, at, 3);
      }
      pixmaps.push_back(std::move(pixmap));
      continue;
    }
    if (!source) {
      premultiplied = premultiply_rgba(rgba);
      auto made = target_surface(width, height);
      if (!made) return std::unexpected("failed to build PNG pixmap");
      source = std::move(*made);
      auto* data = cairo_image_surface_get_data(source.get());
      int stride = cairo_image_surface_get_stride(source.get());
      for (std::uint32_t y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
          const auto* p = reinterpret_cast<const unsigned char*>(premultiplied.data()) +
                          (static_cast<std::size_t>(y) * width + x) * 4;
          row[x] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) |
                   (std::uint32_t(p[1]) << 8) | p[2];
        }
      }
      cairo_surface_mark_dirty(source.get());
    }
    auto scaled = target_surface(w, h);
    if (!scaled) return std::unexpected(scaled.error());
    Context context(cairo_create(scaled->get()));
    cairo_scale(context.get(), double(w) / width, double(h) / height);
    cairo_set_source_surface(context.get(), source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context.get()), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(context.get());
    context.reset();
    pixmaps.push_back(from_surface(scaled->get()));
  }
  return pixmaps;
}

Decoded decode_svg(const std::string& bytes) {
  gtk::ErrorPtr error;
  auto handle = gtk::Ref<RsvgHandle>::adopt(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), gtk::out(error)));
  if (!handle) return std::unexpected(gtk::message_of(error));
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) ||
      !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    return std::unexpected("invalid image dimensions");
  }
  std::vector<Pixmap> pixmaps;
  for (auto target : icon_sizes) {
    auto [w, h] = scaled_size(static_cast<float>(width), static_cast<float>(height), target);
    auto surface = target_surface(w, h);
    if (!surface) return std::unexpected(surface.error());
    Context context(cairo_create(surface->get()));
    cairo_scale(context.get(), w / width, h / height);
    RsvgRectangle viewport{0, 0, width, height};
    gtk::ErrorPtr drawn;
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, gtk::out(drawn))) {
      return std::unexpected(gtk::message_of(drawn));
    }
    context.reset();
    pixmaps.push_back(from_surface(surface->get()));
  }
  return pixmaps;
}

std::uint32_t saturated(float value) {
  value = std::round(value);
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> scaled_size(float width, float height, std::int32_t size) {
  float scale = static_cast<float>(size) / std::max(width, height);
  return {std::max<std::uint32_t>(1, saturated(width * scale)),
          std::max<std::uint32_t>(1, saturated(height * scale))};
}

std::string premultiply_rgba(std::string_view rgba) {
  std::string out(rgba.substr(0, rgba.size() / 4 * 4));
  for (std::size_t at = 0; at < out.size(); at += 4) {
    auto* p = reinterpret_cast<unsigned char*>(out.data() + at);
    unsigned a = p[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      p[c] = a == 0 ? 0 : static_cast<unsigned char>((p[c] * a + 127) / 255);
    if (a == 0) p[3] = 0;
  }
  return out;
}

std::string unpremultiply_rgba_to_argb(std::string_view rgba) {
  std::string out;
  out.reserve(rgba.size() / 4 * 4);
  for (std::size_t at = 0; at + 4 <= rgba.size(); at += 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgba.data() + at);
    unsigned a = p[3];
    out.push_back(static_cast<char>(a));
    for (int c = 0; c < 3; ++c) {
      unsigned value = a == 0 ? 0 : a == 255 ? p[c] : std::min(255u, (p[c] * 255u + a / 2) / a);
      out.push_back(static_cast<char>(value));
    }
  }
  return out;
}

std::expected<std::vector<Pixmap>, std::string> decode_icon(const std::string& path) {
  try {
    auto bytes = platform::files::read(path);
    if (!bytes) return std::unexpected(bytes.error().full());
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes->size() >= 8 && std::string_view(*bytes).substr(0, 8) == signature) {
      return decode_png(*bytes);
    }
    return decode_svg(*bytes);
  } catch (...) {
    return std::unexpected("icon decoder panicked");
  }
}

}  // namespace ravu::native::tray
