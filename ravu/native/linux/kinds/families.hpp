#pragma once

#include <span>

#include "ravu/native/linux/nodes/node.hpp"

// The kind records of the native node renderer, grouped in families and searched in family order
// for a create op's kind name. Constant data; main thread only, like the records' slots.
namespace ravu::native::kinds {

using nodes::Kind;

// The host core's own kinds: a banner, a spinner and a queued dialog.
extern const Kind banner_kind;
extern const Kind spinner_kind;
extern const Kind dialog_kind;

extern const Kind window_kind;
extern const Kind row_kind;
extern const Kind column_kind;
extern const Kind text_kind;
extern const Kind shortcut_kind;

// The fields and choices of the widget kit.
extern const Kind text_field_kind;
extern const Kind checkbox_kind;
extern const Kind radio_group_kind;
extern const Kind switch_kind;
extern const Kind date_field_kind;
extern const Kind slider_kind;
extern const Kind meter_kind;
extern const Kind token_field_kind;
extern const Kind search_field_kind;
extern const Kind combobox_kind;

// The families in search order; the first record of a name wins.
std::span<const std::span<const Kind* const>> families();

}  // namespace ravu::native::kinds
