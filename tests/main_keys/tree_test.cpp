/*
 * Builds a view from the command dialogs and keyboard shortcuts and inspects the finished
 * description. `described` assembles the tree anew for each test, together with the input specs
 * and choice sets the dialogs refer to. The tests then look up surfaces by name, walk the nodes
 * for icons and match actions to their shortcut nodes.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/tree/command_surfaces.hpp"

namespace zarno::main_view::tree {
namespace {

ravu::ui::ViewDescriptor described() {
  auto root = ravu::ui::nodes::window(ravu::ui::nodes::column(), palette());
  for (auto& dialog : command_dialogs()) root.add(std::move(dialog));
  for (auto& shortcut : key_shortcuts()) root.add(std::move(shortcut));
  return must(ravu::ui::build_view("zarno", std::move(root), input_specs(), choice_sets()));
}

TEST(CommandSurfaceTree, BuildsWithEveryNameAndChoiceKnown) {
  const auto view = described();
  for (const auto* name : {"hold", "until-options", "until-phone", "day", "day-warning",
                           "clear-on-reply", "row-move", "row-approve", "purge", "signout", "help",
                           "bindings", "palette", "palette-input", "tiles", "destinations"}) {
    EXPECT_NE(ravu::ui::node_named(view.nodes, name), nullptr) << name;
  }
}

// Every icon drawn by a fixed name is one of the icon font's glyphs, with the desktop's name
// beside it: a bare word, such as the search row's "search" once was, draws an empty space.
TEST(CommandSurfaceTree, EveryFixedIconIsAGlyphOfTheIconFont) {
  const auto view = described();
  std::size_t fixed = 0;
  // The lambda takes itself as `self` because it cannot name itself in its own body. The written
  // return type is needed too, as the recursive call comes before a type could be deduced.
  auto check = [&](const auto& self, const std::vector<ravu::ui::NodeDescriptor>& nodes) -> void {
    for (const auto& node : nodes) {
      for (const auto& property : node.props) {
        const auto* constant = std::get_if<ravu::ui::property::Static>(&property.value);
        // An icon whose name is not a static property has no constant to inspect here, so it is
        // passed over.
        if (node.kind != "icon" || property.name != "name" || constant == nullptr) continue;
        ++fixed;
        const auto* icon = std::get_if<ravu::ui::Icon>(&constant->value);
        EXPECT_TRUE(icon != nullptr && icon->codepoint != 0 && !icon->platform.empty())
            << "icon node " << node.node << " is drawn by a bare name";
      }
      // Nodes held in templates are not reached by the loop itself, so the walk goes down into
      // them.
      self(self, node.templates);
    }
  };
  check(check, view.nodes);
  // Without this the test would pass on a tree in which no fixed icon was found.
  EXPECT_GT(fixed, 0U);
}

TEST(CommandSurfaceTree, EveryKeyFiresItsActionWithItsPayload) {
  const auto view = described();
  std::size_t shortcuts = 0;
  std::vector<std::string> constants;
  for (const auto& action : view.actions) {
    const auto* node = ravu::ui::node_descriptor(view.nodes, action.node);
    // Actions on other nodes, such as those in dialogs, are left out of the count.
    if (node == nullptr || node->kind != "shortcut") continue;
    ++shortcuts;
    if (action.index == static_cast<std::uint32_t>(Action::shift_number_key) ||
        action.index == static_cast<std::uint32_t>(Action::state_pick_key)) {
      // The word "none" stands in for a missing payload, so that a shortcut without one fails the
      // comparison and isn't skipped.
      constants.push_back(action.constant.value_or("none"));
    }
  }
  // Adding or removing a shortcut changes this count.
  EXPECT_EQ(shortcuts, 49U);
  EXPECT_EQ(constants,
            (std::vector<std::string>{"l", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

}  // namespace
}  // namespace zarno::main_view::tree
