#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// Where a node's widget goes in its parent, the props every widget honours, and the CSS classes of
// type, tone and emphasis. The core calls these when it mounts, sets or restyles a node; the kinds
// call them from their create and update slots. Main thread only.
namespace ravu::native::nodes {

// The control that a screen reader reads for the node: the one that acts go to, such as a menu's
// toggle inside its wrapper, else the node's main widget.
GtkWidget* read_control(Node& node);
// The nearest ancestor whose kind makes widgets (has a create slot); null at the root.
Node* layout_parent(const Node& node);
// The nearest layout parent that is not a kept "when" node; null when there is none.
Node* layout_owner(const Node& node);
// The nearest widget-holding mounted descendants, children first, then row instances, in order.
std::vector<Node*> layout_children(Node& node);

// Places the node's outer widget in its layout parent (for a kind without widgets: its layout
// children), appending it once and afterwards only reordering it when its neighbour is wrong.
void place(Node& node);
// Re-applies the common props (enabled, tooltip, grow, maximum width, glide, separator,
// accelerator) and calls the kind's update slot; nothing for an unmounted node.
void refresh(Node& node);
// Makes the node's widget expand along its layout owner's axis while it grows, and undoes that
// when it stops growing.
void update_grow(Node& node);

// Whether a node is a "when" node that keeps its hidden child built.
bool is_kept(const Node& node);
// For a kept "when" node, its first child when that is mounted with a widget; else the node.
Node& kept_inner(Node& node);
// The grow weight: the number "grow" when positive and finite, 1 for true, else 0; under a kept
// node the larger of its own and the kept node's.
double grow_weight(const Node& node);
// True for "column" and for a "row" whose "direction" is "vertical" or "vertical-reverse".
bool layout_vertical(const Node& node);
// Passes the node's "max-width" role to its parent widget's "ravu-max-width-role" data.
void update_max_width(Node& node);
// True for a "column" whose layout parent is a "start", "center" or "end" slot of a "toolbar".
bool window_title(const Node& node);
// Tells placement watchers under the widget's frame clock to check again: the clock's placement
// count grows by one (wrapping at 32 bits); nothing for a widget without a frame clock.
void placement_moved(GtkWidget* widget);
// The placement count of the frame clock: it grows whenever something under it may have moved.
unsigned placements(GdkFrameClock* clock);
// Makes every scrolled window around the widget count its scrolling and content changes as
// moves (each scrolled window once), then asks for a check.
void placement_watch(GtkWidget* widget);

// Shows the text as the widget's tooltip; none or "" removes it, an unchanged text does nothing.
void set_tooltip(GtkWidget* widget, std::optional<std::string_view> text);
// Gives the control the props' "description", which assistive technology says after the control's
// name (the row a button acts on, say); "" takes it away, and without the prop nothing changes.
void describe(GtkWidget* control, const json::Object& props);

// The first choice of the node whose "case" is the name; null when there is none.
const json::Object* choice(const Node& node, std::string_view name);
// The icon a prop names: an icon object itself, or the "icon" of the choice a string names.
const json::Object* icon_value(const Node& node, std::string_view prop);
// The icon's themed icon name (none without one) and its glyph of the icon font as UTF-8 ("" when
// the code point is missing or no Unicode scalar value).
struct IconStrings {
  std::optional<std::string> platform;
  std::string glyph;
};
IconStrings icon_strings(const json::Object* icon);
// The strings of the icon object under the name, such as an entry's "icon"; empty ones when the
// member is missing or no object.
IconStrings icon_strings(const json::Object& fields, std::string_view name);
// A new label showing a glyph of the icon font, hidden from assistive technology.
GtkWidget* glyph_label(std::string_view text);
// Keeps the pages of the stack that it does not show from assistive technology, whichever page it
// shows from now on, while the connection returned lives: the toolkit lists every page of a stack
// to it, and gives each page out of sight a box it never measured, whatever its memory held.
[[nodiscard]] gtk::Connection hide_unseen_pages(GtkStack* stack);

// Removes every CSS class of the widget that begins with the prefix.
void remove_class_prefix(GtkWidget* widget, std::string_view prefix);
// Adds the CSS class when `on`, else removes it.
void set_class(GtkWidget* widget, const char* name, bool on);
// Replaces the widget's type, tone and emphasis classes with those the props ask for.
void style_widget(GtkWidget* widget, const json::Object& props,
                  std::optional<std::string_view> default_role);
// Styles the node's inner widget, and gives it the platform type class of its "style" outside
// window titles, in place of the one an earlier style gave it.
void apply_style(Node& node, std::optional<std::string_view> default_role);
// Removes every "ravu-type-" class, then adds the one of the role when the role can be a class
// name.
void set_type_class(GtkWidget* widget, std::optional<std::string_view> role);
// Adds the platform's class for a type role ("heading", "caption", ...); others add nothing.
void add_platform_type(GtkWidget* widget, std::string_view role);
// Adds the classes of a known tone; any other tone adds nothing.
void tone_widget(GtkWidget* widget, std::optional<std::string_view> tone);
// Takes away every tone class, the platform's among them, and adds those of `tone`.
void retone(GtkWidget* widget, std::optional<std::string_view> tone);
// The role name with each "." made "-", for class names.
std::string role_slug(std::string_view role);

}  // namespace ravu::native::nodes
