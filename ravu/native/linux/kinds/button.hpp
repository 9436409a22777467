#pragma once

#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The face of a button-like control (a text with an optional icon, or an icon alone), its face
// dot and count badge, and the recipe that picks its look from the design's button components.
// The button, the menu and the pickers build their faces with these. Main thread only.
namespace ravu::native::kinds {

// The widgets of a text or icon-only face: a stack with a "platform" page (themed icons) and a
// "custom" page (icon-font glyphs). The pointers are owned by the face's widgets.
struct ButtonFace {
  GtkStack* stack = nullptr;
  GtkWidget* text_label = nullptr;  // Null for an icon-only face.
  GtkWidget* platform = nullptr;
  GtkWidget* glyph = nullptr;
  bool icon_end = false;
  // Only the page shown is visible, so that the face measures as that page alone (a row menu's
  // toggle takes its size from it).
  bool only_shown_page = false;
  gtk::Connection pages;
};

// Builds a new face stack into `face`; with `icon_end` the icon follows the text.
GtkWidget* face_new(ButtonFace& face, bool icon_only, bool icon_end);
// Shows the text and the icon (none for no icon) on the face, choosing the page the design asks
// for; an icon-only face gives `button` the class "image-button".
void face_update(ButtonFace& face, GtkWidget* button, std::string_view text,
                 const nodes::json::Object* icon);

// Makes the face dot and count badge that the node's "dot" and "count" ask for at creation, the
// dot in `row` after `after` (at the start for null); answers the widget to use as the button's
// child: an overlay holding `row`, or `row` itself when neither is asked for.
GtkWidget* face_with_dot(nodes::Node& node, GtkWidget* button, GtkWidget* row, GtkWidget* after);
// Shows the face dot in the tone of "dot", on the top-end corner of an icon-only face, else in
// `row` after `after`; whether the dot now takes room in the row.
bool face_dot_update(nodes::Node& node, GtkWidget* button, GtkWidget* row, GtkWidget* after,
                     bool icon_only);
// Shows the count badge with "count" in the tone of "dot" (or the accent), hiding the face dot; an
// empty count hides the badge. The badge sits on the top-end corner of an icon-only face, else at
// the end of `row`; whether it now takes room in the row. Nothing for a button without badge.
bool count_badge_update(nodes::Node& node, GtkWidget* button, GtkWidget* row, bool icon_only);
// The badge's place on the overlay: overhanging the top-end corner by half its height, never
// narrower than tall.
GdkRectangle count_badge_rectangle(int overlay_width, int natural_width, int natural_height,
                                   bool right_to_left);

// The button inside a control: the widget itself for a button, else its first child (the inner
// button of a menu button or drop-down).
GtkWidget* recipe_button(GtkWidget* widget);
// Gives the node's button its flat or filled look, cursor and design variant; answers the type
// role of its text.
std::string button_recipe(nodes::Node& node);
// Puts exactly the size class that "size" asks for ("ravu-compact", "ravu-small") on the widget.
void set_size_class(GtkWidget* widget, const nodes::json::Object& props);

}  // namespace ravu::native::kinds
