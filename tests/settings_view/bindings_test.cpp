/*
 * Checks the points where the settings view exchanges text and JSON with the UI framework: events
 * read into an Action and its Payload, enumeration words held against the choice sets, the inputs
 * and nodes of the descriptor, and records written to JSON and read back. The event tests build a
 * compact Event and pass it through read(), which makes the framework's ActionEvent and hands it
 * to read_action. The other tests call the settings code directly. No test depends on another, and
 * no window is opened.
 */
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "src/settings_view/actions.hpp"
#include "src/settings_view/choices.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/records.hpp"
#include "src/settings_view/view.hpp"
#include "tests/support/row_activations.hpp"

namespace zarno::settings_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

// One event in short form. An absent key, value or item is not the same as an empty one. Since
// value is JSON text, a string carries its own quotes: R"("true")" is a string, while "true" is a
// boolean.
struct Event {
  Action action;
  std::optional<std::string_view> key;
  std::optional<std::string_view> value;  // JSON text
  // The default lets a case that has no item stop after its third value.
  std::optional<std::string_view> item = {};
};

std::expected<std::pair<Action, Payload>, EventError> read(const Event& event) {
  // The ActionEvent only points at this value, so it is declared outside the condition and lives
  // until read_action has returned. An Event without a value gives a null pointer, not a pointer
  // to a JSON null.
  json::Value value;
  if (event.value) value = json::parse(*event.value).value();
  ActionEvent action{.index = static_cast<std::uint32_t>(event.action),
                     .key = event.key,
                     .item = event.item,
                     .value = event.value ? &value : nullptr};
  return read_action(action);
}

TEST(SettingsDispatch, RefusesMalformedArgumentsAndMissingRowKeys) {
  // Each case has a single fault, so the expected error does not depend on which check runs first.
  // Words must match exactly: "Dark" is refused here, while "dark" is read in the next test. A
  // list is refused as a whole when one element is not a string, as with the 3 after "rules".
  const std::pair<Event, EventError> cases[] = {
      {{Action::scheme_selected, {}, R"("Dark")"}, EventError::invalid_value},
      {{Action::clock_selected, {}, R"("12h")"}, EventError::invalid_value},
      {{Action::provider_selected, {}, std::nullopt}, EventError::invalid_value},
      {{Action::notify_view_toggled, "inbox", R"("true")"}, EventError::invalid_value},
      {{Action::notify_view_toggled, std::nullopt, "true"}, EventError::missing_key},
      {{Action::remove_person, "p1", R"("promote")"}, EventError::invalid_value},
      {{Action::section_selected, {}, R"(["rules", 3])"}, EventError::invalid_value},
      {{Action::open_section, std::nullopt, std::nullopt}, EventError::missing_key},
      {{Action::new_view_changed, std::nullopt, R"("Receipts")"}, EventError::missing_key},
      {{Action::condition_kind_selected, "0", R"("sender")"}, EventError::invalid_value},
  };
  for (const auto& [event, error] : cases) {
    auto result = read(event);
    // An assertion, because error() may only be asked of a result that holds no value. The number
    // printed is the action's underlying value.
    ASSERT_FALSE(result) << std::to_underlying(event.action);
    EXPECT_EQ(result.error(), error) << std::to_underlying(event.action);
  }
  // The first index out of range, which a bounds check written with <= in place of < would let
  // through.
  ActionEvent past{.index = static_cast<std::uint32_t>(action_count)};
  EXPECT_EQ(read_action(past).error(), EventError::invalid_value);
}

TEST(SettingsDispatch, ReadsEachArgumentForm) {
  auto scheme = read({Action::scheme_selected, {}, R"("dark")"}).value();
  EXPECT_EQ(scheme.second.scheme, Scheme::dark);
  auto toggled = read({Action::notify_view_toggled, "inbox", "true"}).value();
  EXPECT_EQ(toggled.second.key, "inbox");
  EXPECT_TRUE(toggled.second.flag);
  auto removed = read({Action::remove_person, "p1", R"("remove")"}).value();
  EXPECT_EQ(removed.first, Action::remove_person);
  EXPECT_EQ(removed.second.key, "p1");
  // An empty selection is valid and gives no keys; it is not treated as a missing value.
  auto none = read({Action::section_selected, {}, "[]"}).value();
  EXPECT_TRUE(none.second.keys.empty());
  // The row's position stays text in the payload: "2", not the number 2.
  auto kind = read({Action::condition_kind_selected, "2", R"("calendar")"}).value();
  EXPECT_EQ(kind.second.condition_kind, text::ConditionKind::calendar);
  EXPECT_EQ(kind.second.key, "2");
  auto typed = read({Action::space_label_changed, "work", R"("Projects")"}).value();
  EXPECT_EQ(typed.second.text, "Projects");
  // A view's buttons sit in the rows of its space: the view is the event's item.
  for (auto action : {Action::rename_view, Action::remove_view}) {
    // Key and item are both given, so this also shows which one wins: "main" is the key of the
    // outer row, and the payload's key comes out as "bills".
    auto nested = read({action, "main", std::nullopt, "bills"}).value();
    EXPECT_EQ(nested.second.key, "bills") << std::to_underlying(action);
  }
}

// A list reports the activation of a row (Enter, or a click where clicks activate) from its row
// template, so an activation bound to the list itself never arrives.
TEST(SettingsDispatch, RowsAreActivatedWhereTheListReportsIt) {
  // The set comes from the descriptor alone, without drawing anything. A new row action is covered
  // only once it is added to the loop below.
  const auto activated = testing::row_activations(Settings::descriptor());
  for (auto wanted :
       {Action::open_section, Action::open_section_mail, Action::open_account,
        Action::notify_view_activated, Action::badge_view_activated, Action::open_assistant}) {
    EXPECT_TRUE(activated.contains(std::to_underlying(wanted))) << std::to_underlying(wanted);
  }
}

// Returns a pointer into the storage behind choice_sets(), which therefore has to outlive this
// call. An unknown name gives null, and the caller asserts on that before using it.
const ravu::ui::ChoiceSet* set_named(std::string_view name) {
  for (const auto& set : choice_sets()) {
    if (set.name == name) return &set;
  }
  return nullptr;
}

// Compares the words by position, so the same words in another order fail too. E{} only selects
// the enumeration by its type; which enumerator it is plays no part.
template <class E>
void expect_set_follows(std::string_view name) {
  const auto* set = set_named(name);
  ASSERT_NE(set, nullptr) << name;
  const auto& entries = json_enumeration(E{}).entries;
  // Equal sizes keep the loop below within the bounds of cases.
  ASSERT_EQ(entries.size(), set->cases.size()) << name;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    EXPECT_EQ(entries[at].name, set->cases[at].value) << name;
  }
}

// A choice added to the enumeration or to its set alone fails here, by the count or at the first
// word that differs.
TEST(SettingsChoices, EventWordsAreTheCasesOfTheirSets) {
  expect_set_follows<Provider>("Provider");
  expect_set_follows<Scheme>("Scheme");
  expect_set_follows<Clock>("Clock");
  expect_set_follows<PersonCommand>("PersonCommand");
  expect_set_follows<text::ConditionKind>("ConditionKind");
  expect_set_follows<Tint>("Tint");
  expect_set_follows<SectionGlyph>("SectionGlyph");
  expect_set_follows<ViewGlyph>("ViewGlyph");
}

TEST(SettingsDescriptor, BuildsWithTheRestingInputs) {
  const auto& view = Settings::descriptor();
  EXPECT_EQ(view.name, "settings");
  ASSERT_EQ(view.inputs.size(), input_count);
  // The words the inputs hold before a controller sets them. A slot's index is also its position
  // in input_specs().
  const std::pair<ravu::ui::InputSlot, std::string_view> resting[] = {
      {input::form, "desk"},    {input::page, "personal"}, {input::provider, "imap"},
      {input::scheme, "light"}, {input::clock, "h12"},     {input::rules_shape, "empty"}};
  const auto specs = input_specs();
  for (const auto& [slot, word] : resting) {
    EXPECT_EQ(specs[slot.index].initial, json::Value(word)) << specs[slot.index].name;
  }
  // Nodes named for the desk and for the phone are both in the one descriptor, although form rests
  // at "desk".
  EXPECT_NE(ravu::ui::node_named(view.nodes, "notify-view-desk"), nullptr);
  EXPECT_NE(ravu::ui::node_named(view.nodes, "save-phone"), nullptr);
}

TEST(SettingsRecords, WriteTheirFieldsInOrderWithWireWords) {
  // The written text is compared whole, so the order of the fields, their spelling and the empty
  // ones all count.
  const auto section = into_value(Section{.edge = "",
                                          .id = "notifications",
                                          .label = "Notifications",
                                          .glyph = SectionGlyph::notifications,
                                          .count = "",
                                          .group = "Mail",
                                          .tint = Tint::coral});
  EXPECT_EQ(json::write(section),
            R"({"edge":"","id":"notifications","label":"Notifications","glyph":"notifications",)"
            R"("count":"","group":"Mail","tint":"coral"})");
  // Only two members are set, yet all nine fields are written: unset text as "" and unset flags as
  // false, none left out.
  EXPECT_EQ(json::write(into_value(Rule{.id = "r", .name = "n"})),
            R"({"id":"r","name":"n","q":"","does":"","enabled":false,"up":false,"down":false,)"
            R"("confirming":false,"ask":""})");
  // A space without views writes an empty array, not null.
  const auto space = into_value(Space{.name = "work"});
  EXPECT_EQ(space.get_object().at("views"), json::Value(json::Array()));
  EXPECT_EQ(into_value(Identity{.state = RowState::confirm}).get_object().at("state"),
            json::Value("confirm"));
}

TEST(SettingsRecords, ReadsOnlyWholeSwitchRowsBack) {
  const auto row = into_value(ViewSwitch{
      .name = "inbox", .label = "Inbox", .on = true, .dot = "tile-solid.blue", .edge = ""});
  // Reads back what into_value wrote, so the refusals below come from the changed input and not
  // from a reader that refuses everything.
  EXPECT_EQ(view_switch_from_value(row)->name, "inbox");
  // One row has text where "on" needs a boolean, one lacks "edge", and one is not an object. No
  // default is filled in for a missing field.
  for (std::string_view bad :
       {R"({"name":"inbox","label":"Inbox","on":"yes","dot":"","edge":""})",
        R"({"name":"inbox","label":"Inbox","on":true,"dot":""})", R"("inbox")"}) {
    EXPECT_FALSE(view_switch_from_value(json::parse(bad).value())) << bad;
  }
}

}  // namespace
}  // namespace zarno::settings_view
