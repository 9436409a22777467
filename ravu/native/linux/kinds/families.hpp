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
extern const Kind image_kind;
extern const Kind shortcut_kind;

// Buttons, menus and popovers.
extern const Kind button_kind;
extern const Kind popover_kind;
extern const Kind context_popover_kind;
extern const Kind toast_kind;
extern const Kind segmented_kind;
extern const Kind menu_kind;
extern const Kind submenu_kind;
extern const Kind emoji_chooser_kind;
extern const Kind dropdown_kind;

// The lists of the widget kit.
extern const Kind list_kind;
extern const Kind item_kind;
extern const Kind swipe_kind;
extern const Kind header_kind;
extern const Kind footer_kind;
extern const Kind heading_kind;
extern const Kind swap_kind;
extern const Kind repeat_kind;
extern const Kind table_kind;
extern const Kind col_kind;
// The row template of tables; in no family.
extern const Kind table_row_kind;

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

// Containers and the web node.
extern const Kind when_kind;
extern const Kind match_kind;
extern const Kind case_kind;
extern const Kind toolbar_kind;
extern const Kind start_kind;
extern const Kind center_kind;
extern const Kind end_kind;
extern const Kind bottom_kind;
extern const Kind status_kind;
extern const Kind expander_kind;
extern const Kind icon_kind;
extern const Kind app_icon_kind;
extern const Kind status_dot_kind;
extern const Kind badge_kind;
extern const Kind split_kind;
extern const Kind pane_kind;
extern const Kind corner_kind;
extern const Kind web_kind;

// Scrolling, avatars and the loading indicators of the widget kit.
extern const Kind scroll_kind;
extern const Kind avatar_kind;
extern const Kind avatar_stack_kind;
extern const Kind progress_kind;

// Formatted text: Markdown, and source code or a diff with line numbers.
extern const Kind rich_text_kind;
extern const Kind code_view_kind;

// The fan-out diagram of a root and its leaves.
extern const Kind tree_kind;

// Layers, transitions and native views.
extern const Kind overlay_kind;
extern const Kind native_kind;

// Charts and timelines.
extern const Kind chart_kind;
extern const Kind timeline_kind;

// The families in search order; the first record of a name wins.
std::span<const std::span<const Kind* const>> families();

}  // namespace ravu::native::kinds
