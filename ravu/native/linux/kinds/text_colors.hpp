#pragma once

#include <optional>
#include <string_view>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The colours of text that node kinds draw themselves, and the looks of the tags of a rich-text or
// code-view buffer. Colours come from the custom design's palette when one is in force, else from
// the named colours of the toolkit's style, so that they follow light and dark alike. Main thread
// only.
namespace ravu::native::kinds {

// The colour of a design role ("fg.muted", "syntax.keyword", "diff.add.background", "code",
// "link"...) for the node: the palette's colour as it stands, else a named colour of the node's
// widget (backgrounds at 14 % of its alpha, "code" at 45 %), else the widget's own colour. Never
// fails.
GdkRGBA text_color(const nodes::Node& node, std::string_view role);

// The colour of a design role that a kind draws its own marks and text in: the palette's colour,
// else the named colour of the toolkit's style that stands in for the role ("warn.text",
// "danger.text", "accent.default", "success.text", "working.text"), else its text colour.
GdkRGBA role_tone_color(const nodes::Node& node, std::string_view role);

// The named colour of the toolkit's style that stands in for such a role without a design; none
// for another role, or when the style lacks the colour.
std::optional<GdkRGBA> role_theme_color(const nodes::Node& node, std::string_view role);

// The colour of a tone ("faint", "muted", "secondary", "warn", "danger", "accent", "success",
// "working") by the role of each; none, or another tone, is the text colour of "fg.default".
GdkRGBA tone_color(const nodes::Node& node, std::optional<std::string_view> tone);

// The custom design's colour of a palette role; none without a design, when the palette lacks
// the role or its colour does not parse.
std::optional<GdkRGBA> design_color(std::string_view role);

// The named colour of the toolkit's style ("success_color", "accent_color"...) for the widget;
// none when the style has no such colour.
std::optional<GdkRGBA> theme_color(GtkWidget* widget, std::string_view name);

// Gives one tag of the node's text view its looks by its name: syntax and diff colours, code and
// table fonts with the table's tab stops, link colour and underline, mention colours, the hanging
// indent of list items and the height of blank lines. Tags that no rule names are left as they
// are.
void style_text_tag(const nodes::Node& node, GtkTextView* view, GtkTextTag* tag);

// Whether an ancestor of the node is a card of primary emphasis that the design fills with the
// accent (its text is the accent's foreground colour), whose mentions take the accent's colours.
bool in_primary_card(const nodes::Node& node);

}  // namespace ravu::native::kinds
