#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/view.hpp"
#include "src/theme/typography.json.hpp"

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

// The constant text styles of the nodes and of their row templates, each with where it is used.
void text_styles(const std::vector<NodeDescriptor>& nodes,
                 std::vector<std::pair<std::string, std::uint32_t>>& out) {
  for (const auto& node : nodes) {
    const auto* style = node.kind == "text" ? node.prop("style") : nullptr;
    const auto* fixed = style ? std::get_if<ravu::ui::property::Static>(&style->value) : nullptr;
    const auto* name = fixed ? std::get_if<std::string>(&fixed->value) : nullptr;
    if (name) out.emplace_back(*name, node.node);
    text_styles(node.templates, out);
  }
}

// A text whose style the theme does not know is drawn in the plain body type: the list's unread
// rows lost their weight that way.
TEST(WindowTree, EveryTextStyleIsATypeOfTheTheme) {
  const auto theme = json::parse(embedded::typography_json);
  ASSERT_TRUE(theme && theme->is_object());
  std::set<std::string, std::less<>> roles;
  for (const auto& [role, type] : theme->get_object().at("roles").get_object()) {
    roles.emplace(role);
  }
  std::vector<std::pair<std::string, std::uint32_t>> styles;
  text_styles(Zarno::descriptor().nodes, styles);
  ASSERT_FALSE(styles.empty());
  for (const auto& [style, node] : styles) {
    EXPECT_TRUE(roles.contains(style)) << style << " of node " << node;
  }
}

}  // namespace
}  // namespace zarno::main_view
