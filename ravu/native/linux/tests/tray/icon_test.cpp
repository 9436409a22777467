#include "ravu/native/linux/tray/icon.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/tests/support/temp_dir.hpp"

namespace ravu::native::tray {
namespace {

// Writes an RGBA PNG of the pixels, row by row.
std::string write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      const std::string& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0);
  return path.string();
}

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
  EXPECT_EQ((*pixmaps)[0].bytes.substr(0, 8),
            (std::string{char(128), 0, 0, 100, char(255), 1, 2, 100}));
  EXPECT_EQ(sizes(*pixmaps), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                 {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}}));
}

TEST(TrayIcon, TheLongerSideTakesEachSizeAndTheShorterKeepsAtLeastOnePixel) {
  platform::TempDir dir;
  auto wide =
      decode_icon(write_png(dir.path() / "wide.png", 100, 50, std::string(100 * 50 * 4, '\x7f')));
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(sizes(*wide), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {16, 8}, {22, 11}, {24, 12}, {32, 16}, {48, 24}}));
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
  EXPECT_EQ((*pixmaps)[0].bytes.substr(0, 4), (std::string{char(255), char(255), 0, 0}));
}

TEST(TrayIcon, FailuresNameTheirCause) {
  platform::TempDir dir;
  auto missing = decode_icon((dir.path() / "missing.png").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos)
      << missing.error();
  auto short_file = dir.path() / "short";
  std::ofstream(short_file) << "\x89PNG";
  auto refused = decode_icon(short_file.string());
  ASSERT_FALSE(refused) << "a short file goes to the SVG renderer, which refuses it";
  EXPECT_FALSE(refused.error().empty());
}

TEST(TrayIcon, PixelConversionsFollowTheStraightAndPremultipliedRules) {
  EXPECT_EQ(unpremultiply_rgba_to_argb(std::string{10, 20, 30, 40}),
            (std::string{40, 64, char(128), char(191)}));
  EXPECT_EQ(unpremultiply_rgba_to_argb(std::string{9, 9, 9, 0, 1, 2, 3, char(255), 7}),
            (std::string{0, 0, 0, 0, char(255), 1, 2, 3}));
  EXPECT_EQ(premultiply_rgba(std::string{char(200), 100, 50, char(128), 5, 5, 5, 0}),
            (std::string{100, 50, 25, char(128), 0, 0, 0, 0}));
  EXPECT_EQ(scaled_size(100, 50, 22), (std::pair<std::uint32_t, std::uint32_t>{22, 11}));
}

}  // namespace
}  // namespace ravu::native::tray
