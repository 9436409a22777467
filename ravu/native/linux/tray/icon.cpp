/*
 * Decodes a PNG or SVG file into one Pixmap for each entry of icon_sizes, as straight ARGB bytes.
 * decode_icon reads the file and picks the decoder by its first bytes. PNG pixels are decoded once
 * by libpng and scaled by cairo, while an SVG is drawn afresh at each size by librsvg. Cairo works
 * on premultiplied native-endian words, so pixels are premultiplied on the way in and converted
 * back on the way out. Failures come back as text, and one failed size fails the whole icon.
 */
#include "ravu/native/linux/tray/icon.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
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

// Bounds the decoded RGBA, not the file: 4096x4096 pixels at 4 bytes are 67,108,864 bytes, exactly
// the limit, and still pass.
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
  // Cairo never returns null here but a surface in an error state, so the status has to be asked.
  // The range tests cover sizes that do not survive the cast to int.
  if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::format("failed to allocate {}x{} pixmap", width, height));
  }
  return surface;
}

// The surface's pixels (premultiplied, native-endian words) as premultiplied RGBA bytes.
std::string surface_rgba(cairo_surface_t* surface) {
  // Finishes any drawing still pending, since the pixels are read from memory directly below.
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  std::string rgba;
  rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Cairo may pad its rows, so each row is found by the stride and not by width * 4.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t word = row[x];
      // A word is 0xAARRGGBB whatever the machine's byte order, so shifts are used instead of
      // copying bytes: 0x80402010 gives 40 20 10 80.
      rgba.push_back(static_cast<char>((word >> 16) & 0xFF));
      rgba.push_back(static_cast<char>((word >> 8) & 0xFF));
      rgba.push_back(static_cast<char>(word & 0xFF));
      rgba.push_back(static_cast<char>(word >> 24));
    }
  }
  return rgba;
}

// Takes an ARGB32 image surface, as target_surface makes them; any other format would be misread
// as 32-bit words.
Pixmap from_surface(cairo_surface_t* surface) {
  return {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
          unpremultiply_rgba_to_argb(surface_rgba(surface))};
}

// The signature and the IHDR chunk (length, name, 13 bytes, checksum): the bytes read by the time
// libpng has accepted or refused the header.
constexpr std::size_t png_header_end = 8 + 4 + 4 + 13 + 4;

// The bytes of a PNG file as libpng reads them, the last warning it gave and the error it raised.
struct PngInput {
  // A reference, so the file's bytes must outlive the decoding.
  const std::string& bytes;
  // Starts past the signature, which decode_icon has already compared. This must agree with the 8
  // given to png_set_sig_bytes. It never passes the end of `bytes`.
  std::size_t at = 8;
  std::string warning;
  std::string error;
};

// libpng gives the reason it refuses a header only in a warning just before its error, so the
// error of a header carries it; a warning about any later chunk is no part of a later error.
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  input->error = input->at <= png_header_end && !input->warning.empty()
                     ? std::format("{}: {}", message, input->warning)
                     : message;
  // libpng requires that an error handler does not return. The jump lands in the setjmp of the
  // step now running and runs no destructors, so the text is stored in `input` beforehand.
  png_longjmp(png, 1);
}

void png_warned(png_structp png, png_const_charp message) {
  static_cast<PngInput*>(png_get_error_ptr(png))->warning = message;
}

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // `at` is at most the size, so the subtraction cannot wrap. png_error does not return, so the
  // copy is reached only when enough bytes are left.
  if (input->bytes.size() - input->at < length) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, input->bytes.data() + input->at, length);
  input->at += length;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  PngReader() = default;
  // Accepts null for either pointer, so a reader whose creation stopped halfway is released by the
  // same call.
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The header and the image are read in two steps, each under libpng's long jump, so that the
// buffer is sized (and refused) between them; nothing with a destructor is made or changed under
// either jump. libpng turns every colour type and depth into 8-bit RGBA: palettes, depths below 8
// and transparency chunks expanded, 16-bit channels reduced, grey made RGB, and opaque alpha added
// where the file has none.
bool png_read_header(PngReader& reader, std::uint32_t& width, std::uint32_t& height,
                     std::size_t& row_bytes) {
  // The direct call returns 0 and reading goes on; an error raised by any libpng call below comes
  // back here with a non-zero value.
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_set_sig_bytes(reader.png, 8);
  png_read_info(reader.png, reader.info);
  png_set_expand(reader.png);
  png_set_strip_16(reader.png);
  png_set_gray_to_rgb(reader.png);
  png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
  // Must be asked for before the update, so that png_read_image merges the passes of an interlaced
  // file into full rows.
  png_set_interlace_handling(reader.png);
  // Applies the conversions asked for above. The row size read after it is therefore that of the
  // RGBA output: 64 bytes for 16 pixels, even if the file stores a palette.
  png_read_update_info(reader.png, reader.info);
  width = png_get_image_width(reader.png, reader.info);
  height = png_get_image_height(reader.png, reader.info);
  row_bytes = png_get_rowbytes(reader.png, reader.info);
  return true;
}

bool png_read_rows(PngReader& reader, png_bytepp row_pointers) {
  // A jump target is valid only while the function that set it is running, so the one from
  // png_read_header cannot serve here.
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_image(reader.png, row_pointers);
  // Reads on to the closing chunk, so a file cut off after its pixel data is refused too.
  png_read_end(reader.png, nullptr);
  return true;
}

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::string bytes;
};

// The first image of a PNG file as straight RGBA, with the decoder's own text for a file it
// refuses and ours for one too large to decode.
std::expected<Rgba, std::string> decode_png_rgba(const std::string& bytes) {
  // Declared before the reader so that it is destroyed after it; libpng holds a pointer to it
  // until then.
  PngInput input{bytes};
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, png_failed, png_warned);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.png || !reader.info) return std::unexpected("failed to create the PNG decoder");
  png_set_read_fn(reader.png, &input, png_read_bytes);
  Rgba rgba;
  std::size_t row_bytes = 0;
  if (!png_read_header(reader, rgba.width, rgba.height, row_bytes)) {
    return std::unexpected(input.error);
  }
  std::size_t size = 0;
  // The product is checked for overflow before it is compared, since a wrapped size could slip
  // under the limit and give a buffer too small for the rows.
  if (__builtin_mul_overflow(row_bytes, rgba.height, &size)) {
    return std::unexpected("PNG image buffer size overflow");
  }
  if (size > png_memory_limit)
    return std::unexpected("PNG image exceeds the decoder's memory limit");
  rgba.bytes.assign(size, '\0');
  // The row pointers lead straight into rgba.bytes, which must not be resized until the rows are
  // read.
  std::vector<png_bytep> row_pointers(rgba.height);
  for (std::uint32_t y = 0; y < rgba.height; ++y) {
    row_pointers[y] = reinterpret_cast<png_bytep>(rgba.bytes.data() + y * row_bytes);
  }
  if (!png_read_rows(reader, row_pointers.data())) return std::unexpected(input.error);
  return rgba;
}

Decoded decode_png(const std::string& bytes) {
  auto decoded = decode_png_rgba(bytes);
  if (!decoded) return std::unexpected(decoded.error());
  const std::string& rgba = decoded->bytes;
  auto width = decoded->width, height = decoded->height;
  std::vector<Pixmap> pixmaps;
  std::string premultiplied;
  Surface source;
  for (auto target : icon_sizes) {
    auto [w, h] = scaled_size(static_cast<float>(width), static_cast<float>(height), target);
    // At the exact size the pixels are only reordered, which spares them the rounding of
    // premultiplying and back. RGBA 10 20 30 40 becomes ARGB 40 10 20 30.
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
    // The cairo copy is made at the first size that needs scaling and reused for the rest.
    // Premultiplied colour is what cairo expects, and it keeps the hidden colour of transparent
    // pixels from bleeding into their neighbours.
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
      // The pixels were written behind cairo's back, so it must be told before it draws from them.
      cairo_surface_mark_dirty(source.get());
    }
    auto scaled = target_surface(w, h);
    if (!scaled) return std::unexpected(scaled.error());
    Context context(cairo_create(scaled->get()));
    // Set before the source, because a source is placed by the transformation in force when it is
    // set. Each axis has its own factor, as width and height were rounded separately.
    cairo_scale(context.get(), double(w) / width, double(h) / height);
    cairo_set_source_surface(context.get(), source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context.get()), CAIRO_FILTER_BILINEAR);
    // Copies colour and alpha outright instead of blending them over the target.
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
  // librsvg returns false when the document gives no size it can turn into pixels. Zero, negative
  // and non-finite sizes are refused as well, since both are divided by below.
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
    // The viewport stays in the document's own pixels and the scale maps it onto the surface: a
    // 24x24 drawing on a 48x48 target is scaled by 2. The new surface starts out transparent, so
    // unpainted parts stay so.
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
  // Written as a negation so that NaN gives 0 as well.
  if (!(value > 0)) return 0;
  // As a float this constant is 2^32, so every smaller float fits the cast; converting a larger
  // one would be undefined.
  if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// The longer side becomes `size` and the other keeps the proportion, but never falls below one
// pixel. For 100x3 at size 16 the scale is 0.16; the height of 0.48 rounds to 0 and is raised to
// 1.
std::pair<std::uint32_t, std::uint32_t> scaled_size(float width, float height, std::int32_t size) {
  float scale = static_cast<float>(size) / std::max(width, height);
  return {std::max<std::uint32_t>(1, saturated(width * scale)),
          std::max<std::uint32_t>(1, saturated(height * scale))};
}

std::string premultiply_rgba(std::string_view rgba) {
  // Bytes after the last whole pixel are dropped, so 10 bytes give 8 and the loop never reads past
  // the end.
  std::string out(rgba.substr(0, rgba.size() / 4 * 4));
  for (std::size_t at = 0; at < out.size(); at += 4) {
    auto* p = reinterpret_cast<unsigned char*>(out.data() + at);
    unsigned a = p[3];
    if (a == 255) continue;
    // Adding 127 rounds to the nearest value: 200 at alpha 128 is (25600 + 127) / 255 = 100. A
    // fully transparent pixel loses its colour.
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
      // Undoes the premultiplying with rounding, though not always exactly: 100 at alpha 128 is
      // (25500 + 64) / 128 = 199, where 200 went in. The cap holds a colour larger than its alpha
      // at 255, and alpha 0 avoids the division.
      unsigned value = a == 0 ? 0 : a == 255 ? p[c] : std::min(255u, (p[c] * 255u + a / 2) / a);
      out.push_back(static_cast<char>(value));
    }
  }
  return out;
}

std::expected<std::vector<Pixmap>, std::string> decode_icon(const std::string& path) {
  // Exceptions, such as a failed allocation, become an error text here, so the caller has one kind
  // of failure to handle.
  try {
    auto bytes = platform::files::read(path);
    if (!bytes) return std::unexpected(bytes.error().full());
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // The content decides, not the file's extension. decode_png depends on this test, as its
    // reading position starts after these 8 bytes; whatever does not match, even an empty file,
    // goes to the SVG decoder.
    if (bytes->size() >= 8 && std::string_view(*bytes).substr(0, 8) == signature) {
      return decode_png(*bytes);
    }
    return decode_svg(*bytes);
  } catch (...) {
    return std::unexpected("icon decoder panicked");
  }
}

}  // namespace ravu::native::tray
