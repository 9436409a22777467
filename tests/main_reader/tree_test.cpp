#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/main_view/actions.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

using ravu::ui::NodeDescriptor;

const NodeDescriptor& named(std::string_view name) {
  const auto* node = ravu::ui::node_named(Zarno::descriptor().nodes, name);
  if (!node) ADD_FAILURE() << "no node " << name;
  static const NodeDescriptor none;
  return node ? *node : none;
}

const NodeDescriptor* numbered(std::optional<std::uint32_t> number) {
  if (!number) return nullptr;
  const auto& nodes = Zarno::descriptor().nodes;
  const auto found = std::ranges::find(nodes, *number, &NodeDescriptor::node);
  return found == nodes.end() ? nullptr : &*found;
}

// The innermost node around `node` that has the property, or null.
const NodeDescriptor* around(const NodeDescriptor& node, std::string_view property) {
  for (auto* up = numbered(node.parent); up; up = numbered(up->parent)) {
    if (up->prop(property)) return up;
  }
  return nullptr;
}

// Whether `node` lies inside `outer`.
bool inside(const NodeDescriptor& node, const NodeDescriptor& outer) {
  for (auto* up = numbered(node.parent); up; up = numbered(up->parent)) {
    if (up->node == outer.node) return true;
  }
  return false;
}

bool fires(std::string_view name, Action action) {
  const auto& node = named(name);
  return std::ranges::any_of(Zarno::descriptor().actions, [&](const auto& fired) {
    return fired.node == node.node && fired.index == static_cast<std::uint32_t>(action);
  });
}

TEST(ReaderTree, TheNoteIsEditedInTheReaderItselfSoItShowsBesideTheList) {
  // The details rail only shows when the reader is not beside the list; the note must not
  // depend on it.
  // The thread's column is keyed by the thread, so that it starts afresh for each.
  const auto* thread = around(named("thread-title"), "key");
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(inside(named("note"), *thread));
  EXPECT_TRUE(inside(named("save-note"), *thread));
  EXPECT_TRUE(fires("note", Action::note_changed));
  EXPECT_TRUE(fires("note", Action::save_note));
  EXPECT_TRUE(fires("save-note", Action::save_note));
  EXPECT_TRUE(fires("details-note", Action::note_changed));
}

TEST(ReaderTree, WhoSentAMessageAndWhenOpenItsHeaders) {
  for (const auto* twin : {"", "-phone"}) {
    for (const auto* name : {"message-sender", "message-when", "message-headers-toggle"}) {
      EXPECT_TRUE(fires(std::string(name) + twin, Action::toggle_headers)) << name << twin;
    }
  }
}

}  // namespace
}  // namespace zarno::main_view
