#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/src/json/record.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "src/text/rule_form.hpp"

// The enumerations of the settings window: those that events carry (read from their wire words)
// and those that inputs and row fields take, and the table of choice sets that the window's
// nodes show. Everything here is constant; any thread may use it.
namespace zarno::settings_view {

// The colour of a tile.
enum class Tint : std::uint8_t { blue, amber, green, slate, coral, sky, orange };
constexpr auto json_enumeration(Tint) {
  return json::enumeration<Tint>({{Tint::blue, "blue"},
                                  {Tint::amber, "amber"},
                                  {Tint::green, "green"},
                                  {Tint::slate, "slate"},
                                  {Tint::coral, "coral"},
                                  {Tint::sky, "sky"},
                                  {Tint::orange, "orange"}});
}

// The icon of a view's tile.
enum class ViewGlyph : std::uint8_t {
  inbox,
  feed,
  paper,
  later,
  aside,
  shield,
  search,
  file,
  send,
  draft,
  all,
  trash,
  pin
};
constexpr auto json_enumeration(ViewGlyph) {
  return json::enumeration<ViewGlyph>({{ViewGlyph::inbox, "inbox"},
                                       {ViewGlyph::feed, "feed"},
                                       {ViewGlyph::paper, "paper"},
                                       {ViewGlyph::later, "later"},
                                       {ViewGlyph::aside, "aside"},
                                       {ViewGlyph::shield, "shield"},
                                       {ViewGlyph::search, "search"},
                                       {ViewGlyph::file, "file"},
                                       {ViewGlyph::send, "send"},
                                       {ViewGlyph::draft, "draft"},
                                       {ViewGlyph::all, "all"},
                                       {ViewGlyph::trash, "trash"},
                                       {ViewGlyph::pin, "pin"}});
}

// The icon of a section's tile.
enum class SectionGlyph : std::uint8_t {
  workspace,
  people,
  accounts,
  views,
  rules,
  notifications,
  storage,
  appearance,
  personal,
  assistants
};
constexpr auto json_enumeration(SectionGlyph) {
  return json::enumeration<SectionGlyph>({{SectionGlyph::workspace, "workspace"},
                                          {SectionGlyph::people, "people"},
                                          {SectionGlyph::accounts, "accounts"},
                                          {SectionGlyph::views, "views"},
                                          {SectionGlyph::rules, "rules"},
                                          {SectionGlyph::notifications, "notifications"},
                                          {SectionGlyph::storage, "storage"},
                                          {SectionGlyph::appearance, "appearance"},
                                          {SectionGlyph::personal, "personal"},
                                          {SectionGlyph::assistants, "assistants"}});
}

// What a member's "More" menu offers.
enum class PersonCommand : std::uint8_t { remove };
constexpr auto json_enumeration(PersonCommand) {
  return json::enumeration<PersonCommand>({{PersonCommand::remove, "remove"}});
}

// Whether a row shows its identity or asks to confirm its removal.
enum class RowState : std::uint8_t { shown, confirm };
constexpr auto json_enumeration(RowState) {
  return json::enumeration<RowState>({{RowState::shown, "shown"}, {RowState::confirm, "confirm"}});
}

// What a rule action's target is chosen with.
enum class TargetKind : std::uint8_t { view, tag, none };
constexpr auto json_enumeration(TargetKind) {
  return json::enumeration<TargetKind>(
      {{TargetKind::view, "view"}, {TargetKind::tag, "tag"}, {TargetKind::none, "none"}});
}

// The kind of mail account the form describes.
enum class Provider : std::uint8_t { imap, jmap };
constexpr auto json_enumeration(Provider) {
  return json::enumeration<Provider>({{Provider::imap, "imap"}, {Provider::jmap, "jmap"}});
}

// The colour scheme as the appearance page offers it.
enum class Scheme : std::uint8_t { light, dark, system };
constexpr auto json_enumeration(Scheme) {
  return json::enumeration<Scheme>(
      {{Scheme::light, "light"}, {Scheme::dark, "dark"}, {Scheme::system, "system"}});
}

// How times read, as the appearance page offers it.
enum class Clock : std::uint8_t { h12, h24 };
constexpr auto json_enumeration(Clock) {
  return json::enumeration<Clock>({{Clock::h12, "h12"}, {Clock::h24, "h24"}});
}

using json::from_wire;

// The window's choice sets with every case's label and icon, under the names the view
// description uses: Tint, ViewGlyph, SectionGlyph, PersonCommand, Form, Page, AccountsShape,
// Provider, RowState, RulesShape, TargetKind, ConditionKind, Scheme and Clock. Built once.
const std::vector<ravu::ui::ChoiceSet>& choice_sets();

}  // namespace zarno::settings_view
