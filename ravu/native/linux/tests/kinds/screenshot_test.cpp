/*
 * Draws a small message window, saves it as a PNG and checks that the picture is as wide as the
 * window and that the window shows something dark on a light ground. No reference picture is
 * compared, so fonts and themes may differ as long as those bounds hold.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A message view of rows, columns and texts: the window the kinds here make on their own.
std::string message_view() {
  // The design operation comes ahead of the nodes that name its metrics: the column's "section"
  // gap is 12 and the row's "control" gap is 8.
  return ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.control":8,"window.inset-x":18,"window.inset-top":14,"window.inset-bottom":14}}})",
       R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
       create_op(1, 0, "column", R"({"gap":"section","align":"stretch"})"),
       create_op(2, 1, "row", R"({"gap":"control"})"),
       create_op(3, 2, "text", R"({"text":"Ada Lovelace","style":"heading","grow":1})"),
       create_op(4, 2, "text", R"({"text":"09:41","numeric":true,"tone":"secondary"})", "", 1),
       create_op(5, 1, "text", R"({"text":"Notes on the engine","style":"title"})", "", 1),
       create_op(
           6, 1, "text",
           R"({"text":"The engine weaves algebraic patterns just as the loom weaves flowers and leaves.","tone":"muted"})",
           "", 2)});
}

TEST(Screenshot, AWindowOfRowsColumnsAndTextsDrawsItsText) {
  run_application([] {
    platform::TempDir directory;
    WindowDriver driver(420, 240);
    driver.apply(message_view());
    ASSERT_TRUE(driver.wait_shown());
    auto path = (directory / "message.png").string();
    ASSERT_TRUE(driver.screenshot(path));
    // Loading returns null for an unreadable file, which the next assertion catches.
    auto texture =
        gtk::Ref<GdkTexture>::adopt(gdk_texture_new_from_filename(path.c_str(), nullptr));
    ASSERT_TRUE(texture);
    // The texture counts pixels and the widget logical units, so the two agree at a scale of 1.
    EXPECT_EQ(gdk_texture_get_width(texture.get()),
              gtk_widget_get_width(GTK_WIDGET(driver.window())));
    // Dark glyphs on a light window: the picture is not one flat colour.
    auto luminance = mean_luminance(GTK_WIDGET(driver.window()));
    // With white as 1, black glyphs over 4 percent of a white window would give 0.96, while a
    // blank white one would break the upper bound.
    EXPECT_GT(luminance, 0.5);
    EXPECT_LT(luminance, 0.99);
  });
}

}  // namespace
}  // namespace ravu::native::testing
