/*
 * Looks nodes up by name in the window's descriptor and checks their properties directly, without
 * opening a window.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

const ravu::ui::NodeDescriptor& named(std::string_view name) {
  const auto* node = ravu::ui::node_named(Zarno::descriptor().nodes, name);
  if (!node) ADD_FAILURE() << "no node " << name;
  // Static, so the reference handed back for a missing name outlives the call.
  static const ravu::ui::NodeDescriptor none;
  return node ? *node : none;
}

TEST(ApprovalDialog, ShowsItsShieldAndAnnouncesARefusal) {
  EXPECT_NE(named("approval").prop("icon"), nullptr);
  const auto* announce = named("approval-error").prop("announce");
  ASSERT_NE(announce, nullptr);
  // Gives null when the property holds another kind of value, which the next assertion catches
  // before the dereference.
  const auto* value = std::get_if<ravu::ui::property::Static>(&announce->value);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->value, ravu::ui::StaticValue(std::string("polite")));
}

}  // namespace
}  // namespace zarno::main_view
