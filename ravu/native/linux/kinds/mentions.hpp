#pragma once

#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// Mentions drawn as rounded, tinted pills with a soft shadow, and inline code as rounded chips,
// behind the text of a text view. The text view draws no such thing, so the shapes come from the
// geometry of the laid-out lines, and the room that a pill's insets need is kept free in the text
// itself with paragraph margins and letter spacing. Main thread only.
namespace ravu::native::kinds {

// Tags each mention of the multi-line text field's buffer with "ravu-mention": the node's
// "trigger" text at the start of the text or after white space, followed by the longest name of
// its "mentions" that ends there. Without a "mentions" array, or without a trigger, the buffer
// is left as it is. Recomputed for the whole buffer.
void tag_mentions(const nodes::Node& node, GtkTextBuffer* buffer);

// Creates the tags that keep room beside mentions: "ravu-mention-opens" (indent 6),
// "ravu-mention-closes" (right margin 8) and "ravu-mention-no-space" (scale 0.01).
void create_mention_room_tags(GtkTextBuffer* buffer);
// Keeps room for a pill's insets around every range of the tag: a line that begins or ends with
// one is indented or narrowed, and a neighbour character takes letter spacing, shared per amount
// in tags named "ravu-mention-spacing-<pixels>".
void reserve_mention_room(GtkTextBuffer* buffer, GtkTextTag* tag);

// The band of the display line that holds the iterator, in buffer coordinates: from the line's
// top without the pixels above it to its bottom without the pixels below it.
struct LineBand {
  int y = 0;
  int height = 0;
};
LineBand display_line_box(GtkTextView* view, const GtkTextIter& at);

// The pieces of the tag's ranges, one per display line that a range touches: the characters'
// horizontal extent over the line's band, in buffer coordinates, in buffer order.
std::vector<graphene_rect_t> tag_segments(GtkTextView* view, GtkTextTag* tag);

// Draws a pill behind every segment of the tag, in buffer coordinates: filled in the colour, or,
// with no colour, only its shadow. `primary` is for pills on an accent background.
void append_mention_pills(GtkTextView* view, GtkTextTag* tag, const GdkRGBA* colour, bool primary,
                          GtkSnapshot* snapshot);
// The pills' shadows, in widget coordinates.
void append_mention_shadows(GtkTextView* view, GtkTextTag* tag, bool primary,
                            GtkSnapshot* snapshot);
// Draws a chip of the height behind every segment of the tag, in buffer coordinates; a height of
// 0 or less draws plain pills in the colour instead.
void append_code_chips(GtkTextView* view, GtkTextTag* tag, const GdkRGBA& colour,
                       GtkSnapshot* snapshot, int chip_height);

// The pill colour of a text field's mentions: the node's link colour, or the design's soft
// accent when it has one, at 22 % alpha.
GdkRGBA mention_tint(const nodes::Node& node);

}  // namespace ravu::native::kinds
