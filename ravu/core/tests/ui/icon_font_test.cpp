/*
 * Checks that icons are looked up by name in the bundled font, and that the font is offered under
 * one stable path.
 */
#include "ravu/core/ui/icon_font.hpp"

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"

namespace ravu::ui {
namespace {

TEST(IconFont, GlyphsAreFoundByTheirNames) {
  auto mail = icon_codepoint("mail");
  auto archive = icon_codepoint("archive");
  ASSERT_TRUE(mail && archive);
  EXPECT_NE(*mail, *archive);
  // The font keeps its glyphs in the private use area.
  EXPECT_GE(*mail, 0xE000u);
  EXPECT_LE(*mail, 0xF8FFu);
  EXPECT_EQ(icon_codepoint("no-such-glyph"), std::nullopt);
  // The platform's icon name is carried along unchecked; only an unknown glyph name makes the
  // result empty.
  auto icon = font_icon("mail", "mail-unread-symbolic");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->codepoint, *mail);
  EXPECT_EQ(icon->platform, "mail-unread-symbolic");
  EXPECT_EQ(font_icon("no-such-glyph", "x"), std::nullopt);
}

TEST(IconFont, IsRegisteredFromOneMemoryFileOfTheProcess) {
  auto path = platform::must(icon_font_path());
  EXPECT_TRUE(path.starts_with("/proc/self/fd/")) << path;
  // The path must lead to the very bytes held in memory, and a second call must not make a second
  // file.
  EXPECT_EQ(platform::must(platform::files::read(path)), icon_font_file().bytes);
  EXPECT_EQ(platform::must(icon_font_path()), path);
}

}  // namespace
}  // namespace ravu::ui
