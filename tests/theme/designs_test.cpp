/*
 * Checks what the theme hands to the toolkit: the design operation for each look, the font files,
 * and the text styles that the windows use. operation() builds the JSON that the first two tests
 * look into, and its exact counts make an entry that is added or lost show up as a failure. The
 * last test walks the node trees of three views and compares their style names with the theme's
 * typography roles.
 */
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/design.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/main_view/view.hpp"
#include "src/settings_view/view.hpp"
#include "src/theme/theme.hpp"

namespace zarno::theme {
namespace {

namespace json = platform::json;
using ravu::ui::AppearanceScheme;

json::Object operation(Look look, AppearanceScheme scheme) {
  return ravu::ui::design_op(ravu::ui::DesignState::make(design(look, scheme), {"/fonts/a.ttf"}));
}

// Keeps the order in which the object yields its entries, which the tests rely on for the first,
// the last and the 35th name.
std::vector<std::string> keys(const json::Value& object) {
  std::vector<std::string> names;
  for (const auto& entry : object.as_object()) names.emplace_back(entry.key());
  return names;
}

TEST(Designs, TheNativeLookSendsTheThemesSizesWithoutAccent) {
  auto op = operation(Look::native, AppearanceScheme::dark);
  EXPECT_EQ(op.at("mode"), "native");
  EXPECT_FALSE(op.contains("accent"));
  auto names = keys(op.at("metrics").at("values"));
  // One popover entry, 33 defaults and 75 sizes of the theme make 109.
  ASSERT_EQ(names.size(), 109u);
  EXPECT_EQ(names.front(), "popover.window-top");
  EXPECT_EQ(op.at("metrics").at("values").at("popover.window-top"), 88.0);
  // The runtime's 33 defaults come next, then the theme's widths, heights and icon sizes.
  EXPECT_EQ(names[34], "width.lead");
  // Index 0 is the popover entry and 1 to 33 are the defaults, so 34 is the first of the theme's
  // own.
  EXPECT_EQ(names.back(), "icon-size.gate");
}

TEST(Designs, TheThemeSendsEverythingItNames) {
  auto op = operation(Look::zarno, AppearanceScheme::light);
  EXPECT_EQ(op.at("mode"), "custom");
  const auto& appearance = op.at("appearance");
  EXPECT_EQ(appearance.at("scheme"), "light");
  // The two palettes need not have the same roles: dark has three more.
  EXPECT_EQ(appearance.at("light").as_object().size(), 85u);
  EXPECT_EQ(appearance.at("dark").as_object().size(), 88u);
  EXPECT_EQ(appearance.at("light").at("accent.fill").at("rgba"), "#0a66ffff");

  const auto& style = appearance.at("style");
  EXPECT_EQ(style.at("typography").as_object().size(), 86u);
  EXPECT_EQ(style.at("typography").at("mono-small").at("fontFamily").at(0), "IBM Plex Mono");
  EXPECT_EQ(style.at("typography").at("body").at("fontFamily").at(0), "Hanken Grotesk");
  EXPECT_EQ(style.at("radius").as_object().size(), 3u + 23u);
  EXPECT_TRUE(style.at("spinner").as_array().empty());
  EXPECT_EQ(style.at("cursor").at("pressable"), "link");
  EXPECT_EQ(style.at("components").as_object().size(), 11u);
  EXPECT_EQ(style.at("elevations").as_object().size(), 17u);

  auto names = keys(op.at("metrics").at("values"));
  ASSERT_EQ(names.size(), 210u);
  EXPECT_EQ(names.front(), "popover.window-top");
  EXPECT_EQ(op.at("metrics").at("scale"), 1.0);
  EXPECT_FALSE(op.at("phone").as_object().contains("components"));
  EXPECT_TRUE(op.at("touch").as_object().contains("components"));
  EXPECT_EQ(op.at("phone").at("metrics").as_object().size(), 19u);
  EXPECT_EQ(op.at("touch").at("fontSizes").as_object().size(), 35u);
}

TEST(Designs, EveryFontOfTheThemeIsAFileTheBuildFound) {
  const auto& fonts = zarno().style.fonts;
  // The signature compared below begins with a zero byte, so its view is given a length of 4.
  // Without the length it would be empty, and every file would start with it.
  for (const auto& font : fonts) {
    EXPECT_GT(font.bytes.size(), 10'000u) << font.file_name;
    // TrueType, the only form that the toolkit draws with.
    EXPECT_TRUE(font.bytes.starts_with(std::string_view("\0\1\0\0", 4))) << font.file_name;
  }
}

// Visits a node before its templates and goes down to any depth.
void each_node(const std::vector<ravu::ui::NodeDescriptor>& nodes,
               const std::function<void(const ravu::ui::NodeDescriptor&)>& visit) {
  for (const auto& node : nodes) {
    visit(node);
    each_node(node.templates, visit);
  }
}

// A style that the theme lacks draws its text in the toolkit's plain face, with no error.
TEST(Designs, EveryTextStyleOfTheWindowsIsARoleOfTheTheme) {
  std::set<std::string> roles;
  for (const auto& role : zarno().style.typography) roles.insert(role.name);
  for (const auto* view : {&main_view::Zarno::descriptor(), &compose_view::Compose::descriptor(),
                           &settings_view::Settings::descriptor()}) {
    each_node(view->nodes, [&](const ravu::ui::NodeDescriptor& node) {
      // Only a text node whose style is a fixed string can be checked here; a style of another
      // kind leaves one of these pointers null and the node is skipped.
      const auto* style = node.kind == "text" ? node.prop("style") : nullptr;
      const auto* fixed = style ? std::get_if<ravu::ui::property::Static>(&style->value) : nullptr;
      const auto* name = fixed ? std::get_if<std::string>(&fixed->value) : nullptr;
      if (name) EXPECT_TRUE(roles.contains(*name)) << *name << " on " << node.id.value_or("?");
    });
  }
}

}  // namespace
}  // namespace zarno::theme
