#pragma once

#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/nodes/node.hpp"

// The scroll kind's service to the core's batch operations. Main thread only.
namespace ravu::native::kinds {

// Moves a mounted scroll node to the end of its content: a bottom-start node stays pinned there
// and follows new content, a top-start one is unpinned and stays where it is as content grows.
void scroll_to_end(nodes::Node& node);

// Scrolls the nearest scrolled window around the node's outer widget by the least that shows the
// widget whole, one frame from now, so that a widget mounted just now has its allocation first.
// Dropping the tick cancels it.
gtk::Tick scroll_into_view(nodes::Node& node);

// Scrolls the nearest scrolled window around `widget` vertically by the least that shows it
// whole and, where more content follows, clear of a faded edge. Nothing for a widget outside one.
void show_whole(GtkWidget* widget);

// Follows the node's "in-view" prop: while it is true, the nearest horizontal scroll node around
// it keeps the node's widget in sight (wholly, clear of a faded edge), from the next frame on and
// whenever its width changes; false lets it go. A vertical scroll node shows the widget whole
// (as show_whole does) in the next frame after it becomes true, and leaves the view free after.
// Nothing for a node in no scroll.
void keep_in_view(nodes::Node& node);

// Follows the node's "keeps-top" prop: while it is true, the nearest vertical scroll node around
// it that starts from its end starts no lower than shows the top of the node's widget, a
// section's gap below the view's top; false lets it go. Of several nodes marked in one scroll,
// the highest decides. Nothing for a node in no such scroll.
void keep_top(nodes::Node& node);

// While one lives, a control that takes the focus is not scrolled to by the vertical scroll nodes
// around it: they follow it from where it is, as one that a press focused. Not nested across
// frames; made on the stack around a focus change.
class FocusInPlace {
 public:
  FocusInPlace();
  FocusInPlace(const FocusInPlace&) = delete;
  FocusInPlace& operator=(const FocusInPlace&) = delete;
  ~FocusInPlace();
};

}  // namespace ravu::native::kinds
