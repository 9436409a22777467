/*
 * Checks how a window's width is turned into a size class and how the measured size is read from
 * JSON. A view's window node may carry a "size-classes" list of name:width pairs;
 * window_size_class() picks from it and also returns a separate compact flag.
 */
#include "ravu/core/ui/size_class.hpp"

#include <gtest/gtest.h>

#include "ravu/core/ui/builder.hpp"

namespace ravu::ui {
namespace {

using namespace nodes;

TEST(SizeClass, TheFirstThresholdAboveTheWidthNamesTheClass) {
  struct Case {
    // Without a value the property is left off and the default threshold of 720 applies.
    std::optional<std::string> classes;
    WindowSize size;
    std::string size_class;
    bool compact;
  };
  // Thresholds are exclusive: 719.5 is compact, 720 is regular. At 500, "phone:480 compact:720"
  // passes 480 and stops at 720. Malformed entries such as "wide:abc" are skipped, but an empty
  // name counts.
  const Case cases[] = {
      {std::nullopt, {719.5, false, false}, "compact", true},
      {std::nullopt, {720, false, false}, "regular", false},
      {"phone:480 compact:720", {500, false, false}, "compact", true},
      {"phone:480\tcompact:720", {300, false, false}, "phone", false},
      {"compact:720", {1200, true, false}, "compact", true},
      {"compact:720", {1200, true, true}, "regular", true},
      {"wide:abc compact:720", {100, false, false}, "compact", true},
      {":500 compact:720", {100, false, false}, "", false},
      {"plain wide:900", {1000, false, false}, "regular", false},
  };
  for (const auto& each : cases) {
    auto root = window();
    if (each.classes) root = std::move(root).prop("size-classes", *each.classes);
    auto view = *build_view("v", std::move(root), {});
    auto [size_class, compact] = window_size_class(view.nodes, each.size);
    EXPECT_EQ(size_class, each.size_class)
        << each.classes.value_or("default") << " " << each.size.width;
    EXPECT_EQ(compact, each.compact) << each.classes.value_or("default") << " " << each.size.width;
  }
}

TEST(SizeClass, WindowSizesReadFromObjectsAndThreeElementArrays) {
  // Unknown members such as "dpi" are ignored, while a repeated member or a short array is
  // refused.
  auto object = json::read<WindowSize>(R"({"width":640,"compact":true,"fills":false,"dpi":2})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->width, 640);
  EXPECT_TRUE(object->compact);
  EXPECT_TRUE(json::read<WindowSize>("[640.5,false,true]"));
  EXPECT_FALSE(json::read<WindowSize>("[640,false]"));
  EXPECT_FALSE(json::read<WindowSize>(R"({"width":1,"width":2,"compact":true,"fills":false})"));
}

}  // namespace
}  // namespace ravu::ui
