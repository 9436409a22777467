#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "ravu/core/ui/action.hpp"
#include "ravu/core/ui/builder.hpp"

// The compose window's inputs and actions, by the positions that bind its code to its tree.
namespace zarno::compose_view {

namespace input {
using ravu::ui::InputSlot;
inline constexpr InputSlot window_title{0};
inline constexpr InputSlot one_panel{1};
inline constexpr InputSlot two_panels{2};
inline constexpr InputSlot panel_gap{3};
inline constexpr InputSlot card_padding{4};
inline constexpr InputSlot fields_padding{5};
inline constexpr InputSlot body_padding{6};
inline constexpr InputSlot from_padding{7};
inline constexpr InputSlot from_gap{8};
inline constexpr InputSlot title_lead{9};
inline constexpr InputSlot form{10};
inline constexpr InputSlot from_shape{11};
inline constexpr InputSlot identities{12};
inline constexpr InputSlot from{13};
inline constexpr InputSlot from_label{14};
inline constexpr InputSlot from_open{15};
inline constexpr InputSlot to{16};
inline constexpr InputSlot cc{17};
inline constexpr InputSlot bcc{18};
inline constexpr InputSlot people{19};
inline constexpr InputSlot extra_shown{20};
inline constexpr InputSlot extra_hidden{21};
inline constexpr InputSlot subject{22};
inline constexpr InputSlot body{23};
inline constexpr InputSlot attachments{24};
inline constexpr InputSlot can_send{25};
inline constexpr InputSlot send_emphasis{26};
inline constexpr InputSlot address_faults{27};
inline constexpr InputSlot from_name{28};
inline constexpr InputSlot files_shown{29};
inline constexpr InputSlot fields_room{30};
inline constexpr InputSlot refused_files{31};
inline constexpr InputSlot send_refused{32};
inline constexpr InputSlot subject_room{33};
}  // namespace input

// The compose window's actions, in slot order: the slot is the action's index.
enum class Action : std::uint32_t {
  from_changed,
  toggle_from,
  close_from,
  from_pick,
  to_changed,
  cc_changed,
  bcc_changed,
  show_extra,
  subject_changed,
  body_changed,
  attach,
  remove_attachment,
  send,
  close,
  delete_draft,
  subject_selected,
};

// What an action's event carries: nothing, a text, or the key of the list row it came from.
enum class Carries : std::uint8_t { nothing, text, key };

// What each action carries, in action order; its nodes and the dispatch both read it.
inline constexpr auto carried_by = ravu::ui::action_kinds<Action, Carries>({
    {Action::from_changed, Carries::text},
    {Action::toggle_from, Carries::nothing},
    {Action::close_from, Carries::nothing},
    {Action::from_pick, Carries::key},
    {Action::to_changed, Carries::text},
    {Action::cc_changed, Carries::text},
    {Action::bcc_changed, Carries::text},
    {Action::show_extra, Carries::nothing},
    {Action::subject_changed, Carries::text},
    {Action::body_changed, Carries::text},
    {Action::attach, Carries::nothing},
    {Action::remove_attachment, Carries::key},
    {Action::send, Carries::nothing},
    {Action::close, Carries::nothing},
    {Action::delete_draft, Carries::nothing},
    {Action::subject_selected, Carries::text},
});
static_assert(carried_by.in_action_order(), "each action's payload kind stands at its index");

// How many actions the window has.
inline constexpr std::size_t action_count = carried_by.size();

// An action's payload as its handler receives it: the text or the row key, as its kind carries;
// both borrow from the event and live as long as it.
struct Payload {
  std::string_view text;
  std::string_view key;
};

// The action an event names, with its payload. Fails with `invalid_value` for an index beyond the
// last action, with the event's own error when a text action's event carries no text, and with
// `missing_key` when a keyed action's event has no row key. Pure.
std::expected<std::pair<Action, Payload>, ravu::ui::EventError> read_action(
    const ravu::ui::ActionEvent& event);

// The payload that the nodes firing `action` send, as its kind names it.
ravu::ui::ActionPayload carried(Action action);

}  // namespace zarno::compose_view
