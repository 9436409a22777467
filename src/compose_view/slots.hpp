#pragma once

#include <cstdint>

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

}  // namespace zarno::compose_view
