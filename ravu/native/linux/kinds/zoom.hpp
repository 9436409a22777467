#pragma once

#include <optional>
#include <string_view>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The page transition of a column with "page": its content sits in a zoom widget that, when the
// page changes, captures the page it leaves and the one it enters as textures and plays one of
// three transitions over the live widgets. "zoom" "in" fades the old page body out while it slides
// down 8 pixels, fades the new one in, and flies every element with a "glide" name found on both
// pages from its old place and size to its new one; "out" plays the same backwards; "through"
// fades the old page out in 75 ms and the new one in over 150 ms while it rises 6 pixels. Only the
// page body (what the column's "match" shows) takes part. With reduced motion a zoom is a plain
// crossfade of the body and "through" does not rise. Main thread only.
namespace ravu::native::kinds {

// Puts a new column's content box into a zoom widget when its props have "page".
void zoom_install(nodes::Node& column);
// Hands the column's "page", "zoom" and "through" to its zoom widget, starting, reversing or
// restarting a transition when the page changed; nothing for a column without one.
void zoom_update(nodes::Node& column);
// The zoom widget of the column, or null.
GtkWidget* zoom_of(const nodes::Node& column);
// The page body in the zoom widget's coordinates: the union of what the column's "match" shows;
// none (and the whole widget is meant) when no match shows anything.
std::optional<graphene_rect_t> zoom_body(GtkWidget* zoom);
// Gives the texture to the widget and every zoom widget under it, which draws it once, invisibly,
// through the drawing that transitions use, so that the renderer has it ready.
void zoom_warm(GtkWidget* widget, GdkTexture* texture);

// What a zoom widget is playing, for tests: the frame time its transition counts from (0 before
// its first frame), its direction and its kind.
struct ZoomPlay {
  bool playing = false;
  gint64 start_time = 0;
  bool out = false;
  bool through = false;
  bool warm = false;  // A warm texture waits to be drawn.
};
ZoomPlay zoom_play(GtkWidget* zoom);

}  // namespace ravu::native::kinds
