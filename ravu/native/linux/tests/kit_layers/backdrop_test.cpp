#include <format>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/kit_pictures/files.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

std::string quoted(const std::filesystem::path& path) { return nodes::quoted_json(path.string()); }

// A column 600 pixels wide over a backdrop with the props given, holding a title and a line.
std::string backdrop(std::string_view props) {
  return ops_of(
      {kRootOp, create_op(1, 0, "row", R"({"align":"start"})"),
       create_op(2, 1, "column", props, R"("id":"hero")"),
       create_op(3, 2, "text", R"({"text":"Summer trip","style":"title"})", R"("id":"title")"),
       create_op(4, 2, "text", R"({"text":"Twelve photos"})", "", 1)});
}

GtkWidget* backdrop_box(WindowDriver& driver) {
  return gtk_widget_get_parent(driver.find("hero")->inner.get());
}

TEST(Backdrop, AnAspectMakesTheColumnAsHighAsThePictureAndTheContentSitsAtTheBottom) {
  platform::TempDir folder;
  write_file(folder.path() / "beach.png", png(60, 40, 0x3b6fd8ff));
  run_application([&] {
    WindowDriver driver(700, 600);
    driver.apply(R"([{"op":"design","mode":"native","metrics":{"values":{"width.hero":600}}}])");
    driver.apply(backdrop(std::format(R"({{"width":"hero","backdrop":{},"aspect":"3:2"}})",
                                      quoted(folder.path() / "beach.png"))));
    ASSERT_TRUE(driver.wait_shown());
    auto* box = backdrop_box(driver);
    ASSERT_TRUE(gtk_widget_has_css_class(box, "ravu-backdrop"));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(box) == 600; }));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(box) >= 400; }));
    auto* content = driver.find("hero")->inner.get();
    auto bounds = bounds_in(content, box);
    EXPECT_FLOAT_EQ(bounds.origin.y + bounds.size.height, gtk_widget_get_height(box));
    auto* picture = gtk_widget_get_first_child(box);
    auto* scrim = gtk_widget_get_next_sibling(picture);
    EXPECT_TRUE(gtk_widget_get_visible(scrim));
    EXPECT_EQ(gtk_widget_get_height(picture), gtk_widget_get_height(box));

    // Faded, the scrim goes; without a picture the column is only as high as its content.
    driver.apply(R"([{"op":"set","node":2,"props":{"fade":true}}])");
    EXPECT_FALSE(gtk_widget_get_visible(scrim));
    EXPECT_TRUE(gtk_widget_has_css_class(box, "ravu-backdrop-fade"));
    driver.apply(R"([{"op":"set","node":2,"props":{"backdrop":""}}])");
    EXPECT_FALSE(gtk_widget_get_visible(picture));
    EXPECT_FALSE(gtk_widget_has_css_class(box, "ravu-backdrop-shown"));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(box) < 100; }));
  });
}

// Over the picture the content has no ground of its own: its text is white on the picture darkened
// by the scrim. Faded, the picture gives way above the content, whose text is drawn as anywhere
// else on the window's own ground.
TEST(Backdrop, TheTextSitsOnThePictureInWhiteOrBelowAFadedOne) {
  platform::TempDir folder;
  write_file(folder.path() / "beach.png", png(60, 40, 0x3b6fd8ff));
  run_application([&] {
    WindowDriver driver(700, 600);
    driver.apply(
        R"([{"op":"design","mode":"native","metrics":{"values":{"width.hero":600,"card.padding-x":12,"row.padding-y":8}}}])");
    driver.apply(backdrop(std::format(R"({{"width":"hero","backdrop":{},"aspect":"3:2"}})",
                                      quoted(folder.path() / "beach.png"))));
    ASSERT_TRUE(driver.wait_shown());
    auto* box = backdrop_box(driver);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(box) >= 400; }));
    auto* window = GTK_WIDGET(driver.window());
    auto* title = driver.find("title")->inner.get();
    for (bool fade : {false, true}) {
      driver.apply(std::format(R"([{{"op":"set","node":2,"props":{{"fade":{}}}}}])", fade));
      driver.wait_for([] { return false; }, std::chrono::milliseconds(300));
      auto content = bounds_in(driver.find("hero")->inner.get(), window);
      auto around = bounds_in(box, window);
      auto pixels = drawn_pixels(window);
      // The drawing starts at the window's outer edge, before the origin of its coordinates.
      auto frame = bounds_in(window, window);
      auto pixel = [&](double x, double y) {
        return pixels.at(static_cast<int>(x - frame.origin.x),
                         static_cast<int>(y - frame.origin.y));
      };
      // Just inside the content's top corner, in the room left of its text, where the scrim is
      // at its lightest; and the window's ground beside the backdrop.
      double under = pixel(content.origin.x + 2, content.origin.y + 2);
      double ground = pixel(around.origin.x + around.size.width + 20, around.origin.y + 10);
      GdkRGBA color;
      gtk_widget_get_color(title, &color);
      double text = relative_luminance(color);
      EXPECT_GE(contrast_ratio(text, under), 4.5) << "fade " << fade;
      if (fade) {
        EXPECT_NEAR(under, ground, 0.01);
        EXPECT_LT(text, 0.5);
      } else {
        EXPECT_GT(contrast_ratio(under, ground), 3) << "the picture shows under the text";
        GdkRGBA white{1, 1, 1, 1};
        EXPECT_TRUE(gdk_rgba_equal(&color, &white));
      }
    }
  });
}

TEST(OverlayKind, ItsChildrenFollowANewWidthOfTheirRole) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(500, 300);
    auto design = [](int width) {
      return std::format(
          R"([{{"op":"design","mode":"native","metrics":{{"values":{{"width.panel":{}}}}}}}])",
          width);
    };
    driver.apply(design(120));
    driver.apply(ops_of({kRootOp, create_op(1, 0, "row", R"({"align":"stretch"})"),
                         create_op(2, 1, "column", R"({"grow":1})"),
                         create_op(3, 2, "text", R"({"text":"Mail"})"),
                         create_op(4, 1, "overlay", R"({"side":"end","open":true})", "", 1),
                         create_op(5, 4, "column", R"({"width":"panel"})", R"("id":"panel")"),
                         create_op(6, 5, "text", R"({"text":"Panel"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* panel = driver.find("panel")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(panel) == 120; }));
    driver.apply(design(200));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(panel) == 200; }));
  });
}

}  // namespace
}  // namespace ravu::native::testing
