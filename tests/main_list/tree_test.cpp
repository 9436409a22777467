/*
 * Checks the built descriptor of the main window without opening it: that its inputs are read,
 * that desk and phone versions of a control fire the same actions, and that the mail and file
 * lists exclude each other. The helpers walk the static tree and gather inputs or actions into
 * sets, which the tests then compare.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "src/main_view/actions.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

using ravu::ui::NodeDescriptor;

// Visits a node before its templates and goes down through them, so nodes nested in templates at
// any depth are reached too.
void each_node(const std::vector<NodeDescriptor>& nodes,
               const std::function<void(const NodeDescriptor&)>& visit) {
  for (const auto& node : nodes) {
    visit(node);
    each_node(node.templates, visit);
  }
}

// The inputs that some property of the tree reads.
std::set<std::size_t> inputs_read(const ravu::ui::ViewDescriptor& view) {
  std::set<std::size_t> read;
  each_node(view.nodes, [&](const NodeDescriptor& node) {
    for (const auto& prop : node.props) {
      // A property may read an input directly or through its entries, and both must be counted or
      // a bound input would look unused.
      if (auto* input = std::get_if<ravu::ui::property::Input>(&prop.value)) {
        read.insert(input->index);
      } else if (auto* entries = std::get_if<ravu::ui::property::Entries>(&prop.value)) {
        read.insert(entries->input);
      }
    }
  });
  for (std::size_t i = 0; i < view.inputs.size(); ++i) {
    // An input that has lists counts as read even if no property names it.
    if (!view.inputs[i].lists.empty()) read.insert(i);
  }
  return read;
}

// The actions fired by the node of that name.
std::multiset<std::uint32_t> actions_of(const ravu::ui::ViewDescriptor& view,
                                        std::string_view name) {
  const auto* node = ravu::ui::node_named(view.nodes, name);
  // EXPECT rather than ASSERT, because a fatal check cannot return from a function with a result.
  // It also matters to the twin test: if both names were missing, the two empty sets would compare
  // equal, and only this line would fail.
  EXPECT_NE(node, nullptr) << name;
  // A multiset keeps repeats, so a node firing an action twice differs from one firing it once.
  std::multiset<std::uint32_t> out;
  if (!node) return out;
  for (const auto& action : view.actions) {
    if (action.node == node->node) out.insert(action.index);
  }
  return out;
}

TEST(MainWindowTree, BuildsOverEveryInputTheWindowWrites) {
  const auto& view = Zarno::descriptor();
  auto read = inputs_read(view);
  // The phone form's sort and type menus and the like are all bound; only the inputs no node
  // shows on any form stay unread.
  std::vector<std::string> unread;
  // Names are gathered instead of counted, so a failure prints which inputs nothing reads.
  for (std::size_t i = 0; i < view.inputs.size(); ++i) {
    if (!read.contains(i)) unread.push_back(view.inputs[i].name);
  }
  EXPECT_EQ(unread, std::vector<std::string>{}) << ::testing::PrintToString(unread);
  for (std::string_view name :
       {"mail", "files", "write", "view-pills", "rail", "place-title", "stream-empty",
        "stream-loading", "search-glass", "mark", "palette-input", "notice", "hold", "help"}) {
    EXPECT_NE(ravu::ui::node_named(view.nodes, name), nullptr) << name;
  }
}

TEST(MainWindowTree, DeskAndPhoneTwinsFireTheSameActions) {
  const auto& view = Zarno::descriptor();
  // Each pair holds the desk and phone names of one control. Comparing action indexes rather than
  // nodes lets the twins differ in place and look but not in what they do.
  for (auto [desk, phone] :
       {std::pair{"write", "write-phone"}, std::pair{"sign-in-desk", "sign-in"},
        std::pair{"message", "message-phone"}, std::pair{"body", "body-phone"},
        std::pair{"rail-toggle", "rail-toggle-phone"}}) {
    EXPECT_EQ(actions_of(view, desk), actions_of(view, phone)) << desk;
  }
}

TEST(MainWindowTree, ShowsOneOfTheTwoListsAtATime) {
  const auto& view = Zarno::descriptor();
  const auto* mail = ravu::ui::node_named(view.nodes, "mail");
  const auto* files = ravu::ui::node_named(view.nodes, "files");
  ASSERT_TRUE(mail && files);
  // The nearest "case" above the node.
  auto case_of = [&](const NodeDescriptor& node) {
    const auto* at = &node;
    while (at && at->kind != "case") at = ravu::ui::node_descriptor(view.nodes, *at->parent);
    return at;
  };
  const auto* mail_case = case_of(*mail);
  const auto* files_case = case_of(*files);
  ASSERT_TRUE(mail_case && files_case);
  // Cases under the same parent are branches of one choice. Two separate parents could show both
  // lists together.
  EXPECT_EQ(mail_case->parent, files_case->parent);
  const auto* stream = ravu::ui::node_descriptor(view.nodes, *mail_case->parent);
  // The parent must take its value from the stream input, and not from a fixed value or another
  // input, so that what the window writes there picks the list.
  auto* value = std::get_if<ravu::ui::property::Input>(&stream->prop("value")->value);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->index, input::stream.index);
}

}  // namespace
}  // namespace zarno::main_view
