/*
 * Checks the fixed tables that describe the main window, without opening one. One group of tests
 * walks the node tree from Zarno::descriptor() and compares its properties and parent links with
 * the rules the widgets depend on. Another holds the typed enumerations against the named choice
 * sets, and the input slots against their specs, where position as well as text has to agree. The
 * last feeds hand-built events through read_action and looks at the action and payload, or the
 * error, that comes back. The tests share helpers but no changing state, so their order does not
 * matter.
 */
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/builder.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/view.hpp"
#include "tests/support/row_activations.hpp"

namespace zarno::main_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

// Scans the sets in order and gives null for an unknown name. The pointer leads into the range
// choice_sets() hands out, not to a copy.
const ravu::ui::ChoiceSet* set_named(std::string_view name) {
  for (const auto& set : choice_sets()) {
    if (set.name == name) return &set;
  }
  return nullptr;
}

// E{} serves only to pick the json_enumeration overload for the type; its value plays no part. The
// sizes are asserted before the loop because one index runs over both tables. A failed assertion
// leaves this helper alone, so the calling test goes on to its next set.
template <class E>
void expect_cases_follow_the_set(std::string_view name) {
  const auto* set = set_named(name);
  ASSERT_NE(set, nullptr) << name;
  const auto& entries = json_enumeration(E{}).entries;
  ASSERT_EQ(entries.size(), set->cases.size()) << name;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, set->cases[i].value) << name << " case " << i;
    // The cast ties the enumerator's number to the position of the case: enumerators have to count
    // up from 0 without gaps. A case inserted in the middle of the set but not of the enum would
    // shift every later pair and fail here.
    EXPECT_EQ(wire(static_cast<E>(i)), set->cases[i].value);
  }
}

// A list reports the activation of a row (Enter, or a click where clicks activate) from its row
// template, so an activation bound to the list itself never arrives.
TEST(WindowTree, RowsAreActivatedWhereTheListReportsIt) {
  const auto activated = testing::row_activations(Zarno::descriptor());
  for (auto wanted :
       {Action::open_mail, Action::open_file_row, Action::me_desk_pick, Action::batch_move_picked,
        Action::pick_palette_tile, Action::pick_destination}) {
    EXPECT_TRUE(activated.contains(std::to_underlying(wanted))) << std::to_underlying(wanted);
  }
}

// A mail row's context menu sits straight in the row's item, whatever the row's shape, so that it
// is a menu the row opens itself on a secondary click, a long press or the Menu key.
TEST(WindowTree, TheMailRowsMenuSitsStraightInItsItem) {
  const auto& nodes = Zarno::descriptor().nodes;
  const auto* list = ravu::ui::node_named(nodes, "mail");
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->templates.empty());
  // The first template is taken to be the row's item, which the kind check confirms before its
  // number is used below.
  const auto& item = list->templates.front();
  EXPECT_EQ(item.kind, "item");
  const auto* menu = ravu::ui::node_named(list->templates, "mail-more");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->kind, "menu");
  // Parents are held as node numbers. A box put between the two would make the menu's parent the
  // box's number, and the comparison would fail.
  EXPECT_EQ(menu->parent, item.node);
  EXPECT_NE(menu->prop("presentation"), nullptr);
}

// Visits each node before the nodes of its templates, going down until a template list is empty.
// The list holding the node is passed along too, because children are not nested in their parent:
// they are found by looking in the same list for its number.
void each_node(const std::vector<ravu::ui::NodeDescriptor>& nodes,
               const std::function<void(const ravu::ui::NodeDescriptor&,
                                        const std::vector<ravu::ui::NodeDescriptor>&)>& visit) {
  for (const auto& node : nodes) {
    visit(node, nodes);
    each_node(node.templates, visit);
  }
}

// A submenu shows only the entries it holds itself and is left out of its menu when it has none,
// so a row's Move to, Route to, Make a rule and Approve to would vanish with their entries nested.
TEST(WindowTree, EverySubmenuHoldsItsEntriesAndFiresItsOwnChoice) {
  std::set<std::string> cases;
  each_node(Zarno::descriptor().nodes, [&](const auto& node, const auto& siblings) {
    // The returns and assertions in this lambda end only the visit to one node; the walk carries
    // on with the others.
    if (node.kind != "submenu") return;
    const auto* choice = node.prop("case");
    ASSERT_NE(choice, nullptr);
    // The choice has to be a constant in the descriptor; a property of another kind fails the
    // assertion.
    const auto* text = std::get_if<ravu::ui::property::Static>(&choice->value);
    ASSERT_NE(text, nullptr);
    const auto* name_text = std::get_if<std::string>(&text->value);
    ASSERT_NE(name_text, nullptr);
    const auto& name = *name_text;
    cases.insert(name);
    EXPECT_NE(node.prop("entries"), nullptr) << name;
    // Entries come through the "entries" property, so no node of the same list may name the
    // submenu as its parent.
    for (const auto& other : siblings) EXPECT_NE(other.parent, node.node) << name;
  });
  // A set lets one submenu appear in several menus and count once, while a missing or an
  // additional name still fails.
  EXPECT_EQ(cases, (std::set<std::string>{"move-to", "route", "rule", "approve-to"}));
}

// A control that runs what a key runs names the key as its accelerator, so that its tooltip and a
// screen reader give it; a control that no key serves names none.
TEST(WindowTree, TheControlsThatAKeyServesNameTheKey) {
  // Pairs a node name with the key it must announce; nullopt demands that the node has no
  // accelerator at all.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"reply", "r"},
      {"reply-narrow", "r"},
      {"dock-reply", "r"},
      {"reply-bar", "r"},
      {"trash", "backspace"},
      {"trash-narrow", "backspace"},
      {"dock-trash-key", "backspace"},
      {"dock-delete-drafts", "backspace"},
      {"dock-out-trash", "backspace"},
      {"batch-delete-drafts", "backspace"},
      {"batch-trash", "backspace"},
      {"approve-now", "a"},
      {"dock-approve-plain", "a"},
      {"batch-undeny", "u"},
      {"dock-open", "o"},
      {"batch-save", "shift+s"},
      {"to-screener", "s"},
      {"to-screener-list", "s"},
      {"to-screener-empty", "s"},
      {"to-screener-phone", "s"},
      {"forward", std::nullopt},
      {"dock-reply-all", std::nullopt},
      {"thread-move-to", std::nullopt},
      {"sort", std::nullopt},
      {"dock-deny", std::nullopt},
      {"to-screened-out", std::nullopt},
      {"to-screened-out-list", std::nullopt},
  };
  const auto& nodes = Zarno::descriptor().nodes;
  for (const auto& [name, key] : cases) {
    const auto* node = ravu::ui::node_named(nodes, name);
    ASSERT_NE(node, nullptr) << name;
    // Stays empty when the node has no accelerator, so the single comparison at the end covers
    // both kinds of row in the table.
    std::optional<std::string> named;
    if (const auto* accelerator = node->prop("accelerator")) {
      const auto* constant = std::get_if<ravu::ui::property::Static>(&accelerator->value);
      ASSERT_NE(constant, nullptr) << name;
      const auto* text = std::get_if<std::string>(&constant->value);
      ASSERT_NE(text, nullptr) << name;
      named = *text;
    }
    EXPECT_EQ(named, key) << name;
  }
}

// A pointer resting on a button that names nothing itself is shown the tooltip of the control
// around it; so a button inside a control that has one (the reply card) names its own action.
TEST(WindowTree, AButtonInsideANamedControlNamesItself) {
  const auto& nodes = Zarno::descriptor().nodes;
  const auto named = [](const ravu::ui::NodeDescriptor& node) {
    return node.prop("tooltip") != nullptr || node.prop("accelerator") != nullptr;
  };
  // Turns the parent numbers into nodes for the climb below. The pointers lead into the
  // descriptor's own list, which has to stay unchanged meanwhile.
  std::map<std::uint32_t, const ravu::ui::NodeDescriptor*> by_number;
  for (const auto& node : nodes) by_number[node.node] = &node;
  std::set<std::string> checked;
  for (const auto& node : nodes) {
    if (node.kind != "button" || named(node)) continue;
    // Climbs from the button to the root, where parent is empty. Every ancestor is checked, not
    // just the nearest, since a name further out would be shown as well. A parent number absent
    // from the list makes at() throw.
    for (auto parent = node.parent; parent; parent = by_number.at(*parent)->parent) {
      const auto& around = *by_number.at(*parent);
      EXPECT_FALSE(named(around)) << node.id.value_or("a button") << " shows the tooltip of "
                                  << around.id.value_or("the control around it");
    }
    if (node.id) checked.insert(*node.id);
  }
  // Without this the loop could pass by checking nothing. It needs "dock-forward" to remain a
  // button with neither tooltip nor accelerator, as buttons that name themselves are skipped.
  EXPECT_TRUE(checked.contains("dock-forward")) << "the walk reached the buttons";
  const auto* forward = ravu::ui::node_named(nodes, "forward-bar");
  ASSERT_NE(forward, nullptr);
  const auto* tooltip = forward->prop("tooltip");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(std::get<std::string>(std::get<ravu::ui::property::Static>(tooltip->value).value),
            "Forward");
}

TEST(ChoiceSets, TypedCasesAreNumberedInTheirSetsOrder) {
  // Adding or removing a choice set means changing this count.
  EXPECT_EQ(choice_sets().size(), 26u);
  expect_cases_follow_the_set<MailCommand>("MailCommand");
  expect_cases_follow_the_set<ThreadCommand>("ThreadCommand");
  expect_cases_follow_the_set<FileCommand>("FileCommand");
  expect_cases_follow_the_set<Until>("Until");
  expect_cases_follow_the_set<Layout>("Layout");
  expect_cases_follow_the_set<Tint>("Tint");
  expect_cases_follow_the_set<CheckIcon>("CheckIcon");
  expect_cases_follow_the_set<EmptyAction>("EmptyAction");
  expect_cases_follow_the_set<NoticeGlyph>("NoticeGlyph");
  expect_cases_follow_the_set<ChipGlyph>("ChipGlyph");
  expect_cases_follow_the_set<UntilGlyph>("UntilGlyph");
  expect_cases_follow_the_set<Glyph>("Glyph");
  expect_cases_follow_the_set<BodyKind>("BodyKind");
  expect_cases_follow_the_set<MeGlyph>("MeGlyph");
  expect_cases_follow_the_set<StreamState>("StreamState");
  expect_cases_follow_the_set<ReaderState>("ReaderState");
  EXPECT_EQ(wire(MailCommand::clear_state), "clear-state");
  EXPECT_EQ(wire(ThreadCommand::rename), "rename");

  // Indexes count from 0, so this is the tenth case; a case added before it moves Decline along
  // and the index must follow.
  const auto& deny = set_named("MailCommand")->cases[9];
  EXPECT_EQ(deny.label, "Decline");
  EXPECT_EQ(deny.tone, "danger");
  EXPECT_EQ(deny.group, "deny");
  ASSERT_TRUE(deny.icon);
  EXPECT_EQ(deny.icon->platform, "window-close-symbolic");
  EXPECT_EQ(deny.icon->codepoint, 0xE1B2u);
}

TEST(ChoiceSets, FromWireTakesOnlyTheWholeExactText) {
  EXPECT_EQ(from_wire<Layout>("split"), Layout::split);
  EXPECT_EQ(from_wire<Until>("day"), Until::day);
  EXPECT_EQ(from_wire<MailCommand>("reply"), MailCommand::reply);
  // Each text is a near miss: wrong capital, cut short, trailing space, or a longer text that
  // begins with a valid one. Matching by prefix or ignoring case would let some of them through.
  for (std::string_view text : {"", "Reply", "repl", "reply ", "reply-all-"}) {
    EXPECT_EQ(from_wire<MailCommand>(text), std::nullopt) << text;
  }
  EXPECT_EQ(from_wire<Tint>(""), std::nullopt);
}

TEST(Inputs, EveryInputRestsOnItsDefaultUntilWritten) {
  const auto specs = input_specs();
  // Asserted, not merely expected, because the slots below index straight into specs.
  ASSERT_EQ(specs.size(), input_count);
  std::set<std::string> names;
  // insert() reports false in second when the name is already there, so two inputs sharing a name
  // fail.
  for (const auto& spec : specs) EXPECT_TRUE(names.insert(spec.name).second) << spec.name;

  // The defaults are JSON text, so a string carries its own quotes: R"("desk")" parses to the
  // string desk, while "false" parses to a boolean.
  const std::pair<ravu::ui::InputSlot, std::string_view> expected[] = {
      {input::can_write, "false"},     {input::form, R"("desk")"},
      {input::screen, R"("gate")"},    {input::dock, R"("none")"},
      {input::stream, R"("loading")"}, {input::reader, R"("none")"},
      {input::layout, R"("one")"},     {input::notice_glyph, R"("trash")"},
      {input::mail_rows, "[]"},        {input::gate_error, R"("")"},
      {input::split_fraction, "0.0"},  {input::bindings, "[]"},
  };
  for (const auto& [slot, value] : expected) {
    const auto& spec = specs[slot.index];
    EXPECT_EQ(spec.initial, json::parse(value).value()) << spec.name;
  }
  EXPECT_EQ(specs[input::mail_rows.index].name, "mail-rows");
  EXPECT_EQ(specs[input::notice_glyph.index].name, "notice-glyph");
  // Pins the last slot; an input appended after it has to be named here instead.
  EXPECT_EQ(specs.back().name, "thread-name-chosen");
}

// An event in a form that fits on one table line; an empty optional means the event lacks that
// part.
struct Event {
  std::uint32_t index;
  std::optional<std::string_view> key;
  std::optional<std::string_view> constant;
  std::optional<std::string_view> value;  // JSON text
};

// The parsed value lives only until this function returns, so the payload must not point into it.
// An absent value is passed as a null pointer, whereas the text "null" becomes a pointer to a JSON
// null; the two are different events.
std::expected<std::pair<Action, Payload>, EventError> read(const Event& event) {
  json::Value value;
  if (event.value) value = json::parse(*event.value).value();
  ActionEvent action{.index = event.index,
                     .key = event.key,
                     .constant = event.constant,
                     .value = event.value ? &value : nullptr};
  return read_action(action);
}

constexpr auto index_of(Action action) { return static_cast<std::uint32_t>(action); }

TEST(ReadAction, RefusesWhatTheActionCannotTake) {
  // The first index is one past the last action. The bare mail_route event lacks both value and
  // key yet expects invalid_value, so the value is judged before the key; given "work", the same
  // action reports the missing key.
  const std::pair<Event, EventError> cases[] = {
      {{static_cast<std::uint32_t>(action_count), {}, {}, {}}, EventError::invalid_value},
      {{index_of(Action::mail_command), "m1", {}, R"("Reply")"}, EventError::invalid_value},
      {{index_of(Action::mail_command), {}, {}, R"("reply")"}, EventError::missing_key},
      {{index_of(Action::mail_route), {}, {}, {}}, EventError::invalid_value},
      {{index_of(Action::mail_route), {}, {}, R"("work")"}, EventError::missing_key},
      {{index_of(Action::open_mail), {}, {}, {}}, EventError::missing_key},
      {{index_of(Action::split_resized), {}, {}, R"("1")"}, EventError::invalid_value},
      {{index_of(Action::message_toggled), "m1", {}, "1"}, EventError::invalid_value},
      {{index_of(Action::mail_selected), {}, {}, R"(["a", 2])"}, EventError::invalid_value},
      {{index_of(Action::layout_selected), {}, {}, R"("grid")"}, EventError::invalid_value},
      {{index_of(Action::filter_changed), {}, {}, "null"}, EventError::invalid_value},
  };
  for (const auto& [event, error] : cases) {
    auto result = read(event);
    // Asserted because error() may be read only when the result holds no value.
    ASSERT_FALSE(result) << event.index;
    EXPECT_EQ(result.error(), error) << event.index;
  }
  EXPECT_EQ(ravu::ui::message(EventError::missing_key), "action payload is missing its row key");
}

TEST(ReadAction, HandsEachActionItsPayload) {
  auto command = read({index_of(Action::mail_command), "m1", {}, R"("reply")"}).value();
  EXPECT_EQ(command.first, Action::mail_command);
  EXPECT_EQ(command.second.mail_command, MailCommand::reply);
  EXPECT_EQ(command.second.key, "m1");

  // A whole number in the JSON must still arrive as a floating-point one, and negative numbers
  // pass unclamped.
  auto resized = read({index_of(Action::split_resized), {}, {}, "1"}).value();
  EXPECT_EQ(resized.second.number, 1.0);
  EXPECT_EQ(read({index_of(Action::split_resized), {}, {}, "-0.5"}).value().second.number, -0.5);

  // A constant bound to the action lands in text, the same field that a string value fills for
  // mail_move_to below.
  auto digit = read({index_of(Action::shift_number_key), {}, "3", {}}).value();
  EXPECT_EQ(digit.first, Action::shift_number_key);
  EXPECT_EQ(digit.second.text, "3");

  auto moved = read({index_of(Action::mail_move_to), "m2", {}, R"("later")"}).value();
  EXPECT_EQ(moved.second.text, "later");
  EXPECT_EQ(moved.second.key, "m2");

  auto toggled = read({index_of(Action::message_toggled), "m3", {}, "true"}).value();
  EXPECT_TRUE(toggled.second.flag);

  auto selected = read({index_of(Action::mail_selected), {}, {}, R"(["a", "b"])"}).value();
  EXPECT_EQ(selected.second.texts, (std::vector<std::string>{"a", "b"}));

  EXPECT_EQ(read({index_of(Action::thread_command), {}, {}, R"("rename")"})->second.thread_command,
            ThreadCommand::rename);
  EXPECT_EQ(read({index_of(Action::sign_in), {}, {}, {}})->first, Action::sign_in);
  // The bare number pins the action's position. The other cases use index_of and would follow a
  // renumbering unnoticed; an action inserted before shift_number_key fails here.
  EXPECT_EQ(read({147, {}, "9", {}})->first, Action::shift_number_key);
}

}  // namespace
}  // namespace zarno::main_view
