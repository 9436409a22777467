#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// What the list kinds offer the core and the other kinds: the width breakpoints that decide
// whether a node in a list is mounted, binding rows before a lookup by key, scrolling to rows and
// the tile form of list items. Main thread only.
namespace ravu::native::kinds {

// Whether the node is a "list" or a "table".
bool keyed_list(const nodes::Node& node);
// Whether the node must not be mounted now: its "hide-below" width is wider than its list's
// viewport, or its "phone-role" is "hidden" in a table at compact width.
bool hidden_below(const nodes::Node& node);
// Binds the waiting rows of the list addressed by a key, or by an accessible path that runs
// through one of them, before they are looked up.
void list_freshen_named(nodes::Node& list, std::optional<std::string_view> key,
                        std::optional<std::string_view> path);
// Scrolls a list or grid widget to a position with GTK's list scroll flags.
void list_scroll_to(GtkWidget* view, unsigned position, GtkListScrollFlags flags);
// Scrolls the node's list to the node's row once the list has a width; false when the node is
// not in the row of a list that has widgets.
bool list_reveal(nodes::Node& node);
// Scrolls to the row of that key in the first list of the window whose rows hold the node id,
// for a row that has no widgets now; false when no list has such a row.
bool reveal_unbound_row(nodes::UiState& state, std::uint32_t id, std::string_view key);
// The position of the first row of the list widget whose template's "checked" field is true in
// its item; 0 when no row is, or the rows are checked by no field.
std::uint32_t checked_row(GtkWidget* view);
// Puts the keyboard on the list's row of that key, at once or, for a list not laid out yet, once
// it is; false when the list has no such row.
bool focus_row(nodes::Node& list, std::string key);
// Caps a scrolled window's height at a fraction (above 0, at most 1) of its window's height,
// following the window's size; other fractions leave it alone.
void cap_to_window(GtkWidget* scroller, double fraction);
// Whether the node is an item of a horizontal list or a grid, drawn as a card.
bool tile(const nodes::Node& node);
// Leaves that much room below the rows (and footer) of a vertical list outside rows, for a bar
// that floats over its end.
void list_inset(nodes::Node& list, int pixels);
// Marks the list's outer box "ravu-pane-top" when it leads a pane, and "ravu-backdrop-top" when
// its header then opens with a backdrop.
void place_list_top(nodes::Node& list);
// Shows the text as the header's title; an empty text hides the header.
void section_header_show(GtkListHeader* header, std::string_view text);
// The list item a row's top node is bound to, or null.
GtkListItem* bound_list_item(const nodes::Node& root);
// The widget of the list widget that holds the row's top node (its focus and state carrier), or
// null while it is not bound.
GtkWidget* row_widget(const nodes::Node& root);

}  // namespace ravu::native::kinds
