#pragma once

#include <span>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The content box that rows, columns, toolbar slots, bottoms and corners lay their children out
// in: its widgets, its layout (GTK's box layout, a weighted layout by "grow", or a grid of equal
// columns), spacing and justification. Main thread only.
namespace ravu::native::kinds {

// The keys under which a widget names the node it lays out for: a content box under the weighted
// layout, and each child placed into a content box.
inline constexpr const char* kWeightedKey = "ravu-weighted-box";
inline constexpr const char* kLayoutNodeKey = "ravu-layout-node";
// Gives the widget the node under the key, or takes it away for none. The widget holds the node
// weakly: a widget can outlive its node, and its layout then finds none.
void set_node_of(GtkWidget* widget, const char* key, nodes::Node* node);
// The live node that the widget was given under the key, or null.
nodes::Node* node_of(GtkWidget* widget, const char* key);

// Builds the node's outer box and its content box (its widget and container) along the
// orientation.
bool create_box(nodes::Node& node, GtkOrientation orientation);
// Applies spacing, style and the layout choice; answers the main-axis alignment the content box
// takes: FILL when a child grows, else by "justify".
GtkAlign update_box(nodes::Node& node);
// The spacing between the content box's children, from the design's metrics.
int box_spacing(const nodes::Node& node);

// Places a child into a row-like node's content box as a row does: wrapped for its fixed width
// (a slot width box in bar slots) and its maximum width, then aligned across the axis.
void row_append(nodes::Node& row, nodes::Node& child);
// Re-applies a child's fixed "width" to the wrapper that holds it to that width (the child taken
// through a kept node).
void resize_fixed_width(nodes::Node& child);
// Aligns a child across a row-like node's axis by the row's "align".
void row_align(nodes::Node& row, nodes::Node& child);

// One child's share of the main axis in the weighted layout.
struct Request {
  int minimum = 0;
  int natural = 0;
  double weight = 0;
};
// Gives each child its size along the axis within `available`: minimums first, then towards the
// natural sizes, then what is left by weight with cumulative rounding, so the shares add up.
// Under `proportional`, growing children count neither minimum nor natural size.
std::vector<int> weighted_sizes(std::span<const Request> children, int available, int spacing,
                                bool proportional);
// The x position and width of each of `columns` equal columns in `width` with `spacing` between
// them.
struct Span {
  int x = 0;
  int width = 0;
};
std::vector<Span> grid_columns(int columns, int width, int spacing);

}  // namespace ravu::native::kinds
