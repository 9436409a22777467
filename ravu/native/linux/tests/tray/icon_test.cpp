/*
 * Checks decode_icon from files on disk to the finished pixmaps, together with the pixel
 * conversion and size helpers. Ordinary images are written with libpng, and damaged or impossible
 * ones are put together from hand-made chunks, since libpng would not write them. A successful
 * decode is expected to give five pixmaps whose longer sides are 16, 22, 24, 32 and 48, with four
 * bytes a pixel: alpha first, then red, green and blue, not premultiplied.
 */
#include "ravu/native/linux/tray/icon.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/tests/support/temp_dir.hpp"

namespace ravu::native::tray {
namespace {

// Writes a PNG of the pixels, row by row, in the given format (RGBA unless told), with the colour
// map of a colour-mapped format.
std::string write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      const std::string& pixels, std::uint32_t format = PNG_FORMAT_RGBA,
                      const std::string& colormap = {}) {
  // libpng requires the structure to be zeroed and its version set before use.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // Four bytes make one entry, which fits the RGBA colour map used here: 8 bytes are 2 entries.
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
  // The first 0 keeps 16-bit input at 16 bits instead of reducing it to 8, and the second means
  // rows packed without gaps. The call returns 0 on failure.
  EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                    colormap.empty() ? nullptr : colormap.data()),
            0);
  return path.string();
}

// Also checks that each buffer is exactly as long as its size demands, so a 22 by 11 pixmap must
// hold 968 bytes.
std::vector<std::pair<std::int32_t, std::int32_t>> sizes(const std::vector<Pixmap>& pixmaps) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (const auto& pixmap : pixmaps) {
    EXPECT_EQ(pixmap.bytes.size(), std::size_t(pixmap.width) * pixmap.height * 4);
    out.emplace_back(pixmap.width, pixmap.height);
  }
  return out;
}

TEST(TrayIcon, APngOfTheSmallestSizeIsItsOwnPixelsInArgbOrder) {
  platform::TempDir dir;
  std::string rgba;
  for (int n = 0; n < 16 * 16; ++n)
    rgba += std::string{char(n), char(2 * n), char(100), char(n % 2 ? 255 : 128)};
  auto pixmaps = decode_icon(write_png(dir.path() / "app.png", 16, 16, rgba));
  ASSERT_TRUE(pixmaps) << pixmaps.error();
  ASSERT_EQ(pixmaps->size(), 5u);
  // The source is already 16 by 16, so the first pixmap is unscaled and can be compared byte for
  // byte. Pixel 0 is red 0, green 0, blue 100, alpha 128, and pixel 1 is 1, 2, 100, 255; alpha
  // moves to the front in both.
  EXPECT_EQ((*pixmaps)[0].bytes.substr(0, 8),
            (std::string{char(128), 0, 0, 100, char(255), 1, 2, 100}));
  EXPECT_EQ(sizes(*pixmaps), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                 {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}}));
}

TEST(TrayIcon, TheLongerSideTakesEachSizeAndTheShorterKeepsAtLeastOnePixel) {
  platform::TempDir dir;
  // Half as high as wide, so at size 22 the height is 22 * 50 / 100 = 11.
  auto wide =
      decode_icon(write_png(dir.path() / "wide.png", 100, 50, std::string(100 * 50 * 4, '\x7f')));
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(sizes(*wide), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {16, 8}, {22, 11}, {24, 12}, {32, 16}, {48, 24}}));
  // At size 16 the width would be 16 * 1 / 1000, which rounds to nothing, so it is raised to 1.
  auto thin =
      decode_icon(write_png(dir.path() / "thin.png", 1, 1000, std::string(1000 * 4, '\xff')));
  ASSERT_TRUE(thin) << thin.error();
  EXPECT_EQ(sizes(*thin), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {1, 16}, {1, 22}, {1, 24}, {1, 32}, {1, 48}}));
  // An opaque white image stays opaque white when it is scaled.
  EXPECT_EQ((*thin)[4].bytes.substr(0, 4), std::string(4, '\xff'));
}

TEST(TrayIcon, AnSvgIsRenderedAtEverySize) {
  platform::TempDir dir;
  auto path = dir.path() / "icon.svg";
  std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                         R"(<rect width="20" height="10" fill="#ff0000"/></svg>)";
  auto pixmaps = decode_icon(path.string());
  ASSERT_TRUE(pixmaps) << pixmaps.error();
  EXPECT_EQ((*pixmaps)[0].width, 16);
  EXPECT_EQ((*pixmaps)[0].height, 8);
  // Opaque red: alpha 255, red 255, then no green or blue.
  EXPECT_EQ((*pixmaps)[0].bytes.substr(0, 4), (std::string{char(255), char(255), 0, 0}));
}

TEST(TrayIcon, FailuresNameTheirCause) {
  platform::TempDir dir;
  auto missing = decode_icon((dir.path() / "missing.png").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos)
      << missing.error();
  // Four bytes are only the start of the eight-byte PNG signature, so the file does not count as a
  // PNG.
  auto short_file = dir.path() / "short";
  std::ofstream(short_file) << "\x89PNG";
  auto refused = decode_icon(short_file.string());
  ASSERT_FALSE(refused) << "a short file goes to the SVG renderer, which refuses it";
  EXPECT_FALSE(refused.error().empty());
}

TEST(TrayIcon, EveryColourTypeAndDepthOfPngBecomesStraightArgb) {
  platform::TempDir dir;
  // The images are 16 by 16 so that the first pixmap needs no scaling and shows the colour
  // conversion alone. A failed decode gives empty text, which makes the comparison fail instead of
  // reading a missing value.
  auto first_pixel = [&](const char* name, const std::string& pixels, std::uint32_t format,
                         const std::string& colormap = {}) {
    auto decoded = decode_icon(write_png(dir.path() / name, 16, 16, pixels, format, colormap));
    EXPECT_TRUE(decoded) << name << ": " << decoded.error();
    return decoded ? (*decoded)[0].bytes.substr(0, 4) : std::string();
  };
  // One byte a pixel for 256 pixels. The format has no alpha, so the result must be opaque.
  EXPECT_EQ(first_pixel("grey.png", std::string(256, '\x50'), PNG_FORMAT_GRAY),
            (std::string{char(255), 0x50, 0x50, 0x50}));
  // Two bytes a pixel, grey and alpha. The grey stays 0x60 under an alpha of 0x60, which would not
  // hold if the result were premultiplied.
  EXPECT_EQ(first_pixel("grey-alpha.png", std::string(512, '\x60'), PNG_FORMAT_GA),
            (std::string{0x60, 0x60, 0x60, 0x60}));
  std::string rgb;
  for (int n = 0; n < 256; ++n) rgb += "\x10\x20\x30";
  EXPECT_EQ(first_pixel("rgb.png", rgb, PNG_FORMAT_RGB),
            (std::string{char(255), 0x10, 0x20, 0x30}));
  // A palette with a transparency chunk: its entries' own alpha comes through, not premultiplied.
  EXPECT_EQ(first_pixel("palette.png", std::string(256, '\0'), PNG_FORMAT_RGBA_COLORMAP,
                        std::string{char(255), 0, 0, char(128), 0, 0, char(255), char(255)}),
            (std::string{char(128), char(255), 0, 0}));
  // Sixteen bits a channel are read as their high eight.
  std::string wide;
  // Each channel takes two equal bytes, so the machine's byte order does not matter. The format is
  // linear and premultiplied, but channels at 0 or full on an opaque pixel come out the same
  // either way.
  for (int n = 0; n < 256; ++n)
    wide += std::string{char(255), char(255), 0, 0, 0, 0, char(255), char(255)};
  EXPECT_EQ(first_pixel("sixteen.png", wide, PNG_FORMAT_LINEAR_RGB_ALPHA),
            (std::string{char(255), char(255), 0, 0}));
}

// PNG stores its integers with the highest byte first, so 16 becomes 00 00 00 10.
std::string be32(std::uint32_t value) {
  return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A PNG chunk of the name and data, with its checksum (spoilt when asked).
std::string png_chunk(std::string_view name, std::string_view data, bool good_checksum = true) {
  // The checksum covers the name and the data but not the length in front of them.
  std::string chunk = std::string(name) + std::string(data);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : chunk) {
    crc ^= byte;
    // CRC-32 one bit at a time: subtracting the low bit from zero gives all ones or all zeros, so
    // the polynomial is applied only when that bit was set.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // A correct checksum is the complement of the running value. Leaving the complement out makes
  // all 32 bits wrong, so a spoilt one can never match by chance.
  return be32(static_cast<std::uint32_t>(data.size())) + chunk + be32(good_checksum ? ~crc : crc);
}

// A PNG signature and one IHDR chunk, and nothing after.
std::string png_header(std::uint32_t width, std::uint32_t height, char depth = 8, char type = 6,
                       bool good_checksum = true) {
  // Comes to 33 bytes: 8 of signature, then 4 of length, 4 of name, 13 of data and 4 of checksum.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         png_chunk("IHDR", be32(width) + be32(height) + std::string{depth, type, 0, 0, 0},
                   good_checksum);
}

TEST(TrayIcon, HostileFilesFailWithAMessageAndNoPixmaps) {
  platform::TempDir dir;
  auto whole = write_png(dir.path() / "whole.png", 32, 32, std::string(32 * 32 * 4, '\x40'));
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string signature("\x89PNG\r\n\x1a\n", 8);
  struct Case {
    const char* name;
    std::string content;
    std::string_view message;  // the whole message, or a part of the decoder's own
  };
  // The truncated file loses 20 bytes, which is the 12-byte closing chunk and the end of the image
  // data. The huge one has a valid header and goes on to the start of an IDAT chunk, and its
  // pixels would need 30000 * 30000 * 4 bytes, about 3.6 GB. The tall one uses the largest height
  // that PNG itself allows, so the limit it meets is the decoder's.
  const Case cases[] = {
      {"signature.png", signature, "unexpected end of PNG data"},
      {"header.png", png_header(16, 16), "unexpected end of PNG data"},
      {"truncated.png", bytes.substr(0, bytes.size() - 20), "unexpected end of PNG data"},
      {"huge.png", png_header(30000, 30000) + std::string(4, '\0') + "IDAT",
       "PNG image exceeds the decoder's memory limit"},
      {"tall.png", png_header(1, 0x7FFFFFFF), "Invalid IHDR data: Image height exceeds"},
      {"zero.png", png_header(0, 16), "Invalid IHDR data: Image width is zero"},
      {"depth.png", png_header(16, 16, 3),
       "Invalid IHDR data: Invalid color type/bit depth combination"},
      {"type.png", png_header(16, 16, 8, 5), "Invalid IHDR data: Invalid color type"},
      {"checksum.png", png_header(16, 16, 8, 6, false), "CRC"},
      {"zero.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)",
       "invalid image dimensions"},
      {"tiny.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e-60" height="1e-60"/>)",
       "invalid image dimensions"},
  };
  for (const auto& c : cases) {
    auto path = dir.path() / c.name;
    std::ofstream(path, std::ios::binary) << c.content;
    auto decoded = decode_icon(path.string());
    // Stops the test on an unexpected success, because the error text read next exists only after
    // a failure.
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().find(c.message), std::string::npos)
        << c.name << ": " << decoded.error();
  }
  // A text chunk that libpng only warns about, and skips, names nothing in a later error of the
  // image data.
  auto warned = dir.path() / "warned.png";
  // The damaged text chunk goes in right after the 33 bytes of signature and header. It is 21
  // bytes long, and cutting the file back to its old length takes as many off the end, so the
  // image data is incomplete. The explicit length 9 keeps the zero byte between keyword and text.
  std::ofstream(warned, std::ios::binary)
      << (bytes.substr(0, 33) + png_chunk("tEXt", std::string("Comment\0x", 9), false) +
          bytes.substr(33))
             .substr(0, bytes.size());
  auto skipped = decode_icon(warned.string());
  ASSERT_FALSE(skipped);
  // Compared whole rather than searched, so a leftover warning about the text chunk would fail the
  // test.
  EXPECT_EQ(skipped.error(), "unexpected end of PNG data");
  // A vast canvas is still drawn at the five small sizes.
  auto vast = dir.path() / "vast.svg";
  std::ofstream(vast)
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000000000" height="500000000">)"
         R"(<rect width="1000000000" height="500000000" fill="#00ff00"/></svg>)";
  auto drawn = decode_icon(vast.string());
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_EQ(sizes(*drawn).back(), (std::pair<std::int32_t, std::int32_t>{48, 24}));
  EXPECT_EQ((*drawn)[4].bytes.substr(0, 4), (std::string{char(255), 0, char(255), 0}));
}

TEST(TrayIcon, PixelConversionsFollowTheStraightAndPremultipliedRules) {
  // Each colour is multiplied by 255 / 40 and rounded: 10 gives 63.75, so 64; 20 gives 127.5, so
  // 128; 30 gives 191.25, so 191.
  EXPECT_EQ(unpremultiply_rgba_to_argb(std::string{10, 20, 30, 40}),
            (std::string{40, 64, char(128), char(191)}));
  // A transparent pixel becomes all zeros, an opaque one keeps its colours, and the ninth byte,
  // which makes no whole pixel, is dropped.
  EXPECT_EQ(unpremultiply_rgba_to_argb(std::string{9, 9, 9, 0, 1, 2, 3, char(255), 7}),
            (std::string{0, 0, 0, 0, char(255), 1, 2, 3}));
  // The reverse step keeps alpha last: 200 * 128 / 255 is 100.4, so 100, and zero alpha clears the
  // colours.
  EXPECT_EQ(premultiply_rgba(std::string{char(200), 100, 50, char(128), 5, 5, 5, 0}),
            (std::string{100, 50, 25, char(128), 0, 0, 0, 0}));
  EXPECT_EQ(scaled_size(100, 50, 22), (std::pair<std::uint32_t, std::uint32_t>{22, 11}));
}

}  // namespace
}  // namespace ravu::native::tray
