#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

// Tray icon files (PNG or SVG) as the pixmaps that a tray item publishes: ARGB32 in network byte
// order, straight alpha, at the sizes that tray hosts draw. Pure functions; any thread.
namespace ravu::native::tray {

// The lengths of the longer side of the pixmaps, in order.
inline constexpr std::int32_t icon_sizes[] = {16, 22, 24, 32, 48};

struct Pixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string bytes;  // width × height pixels of A, R, G, B
};

// The five pixmaps of the file, or the one message of its failure: the system's text for a file
// that cannot be read, the decoder's or renderer's own text, or one of ours.
std::expected<std::vector<Pixmap>, std::string> decode_icon(const std::string& path);

// The size of one output pixmap for an image of w × h and a target size: the longer side scaled to
// the target, each side rounded half away from zero and at least 1.
std::pair<std::uint32_t, std::uint32_t> scaled_size(float width, float height, std::int32_t size);

// Straight RGBA to premultiplied RGBA; premultiplied RGBA to straight A, R, G, B. Both keep whole
// pixels only.
std::string premultiply_rgba(std::string_view rgba);
std::string unpremultiply_rgba_to_argb(std::string_view rgba);

}  // namespace ravu::native::tray
