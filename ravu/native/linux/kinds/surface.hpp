#pragma once

#include <string>
#include <vector>

#include "ravu/native/linux/nodes/node.hpp"

// The paint of rows and columns (fill, edges, shadow, corner radii, padding, square size) and the
// card surface of columns, drawn by the host's style sheet from the classes set here. Main thread
// only.
namespace ravu::native::kinds {

// The paint classes that the node's props ask for, in order; invalid "edge", "radius" or
// "padding" values add nothing of their kind.
std::vector<std::string> paint_classes(const nodes::Node& node, bool card);
// Replaces the paint classes of the node's paint widget (a card's surface, else its outer widget)
// and applies the pointer cursor and the square size.
void paint_update(nodes::Node& node, bool card);
// Makes a new column a card when its props ask for one: the content box becomes the surface
// inside an outer box laid out with a corner badge.
void make_card(nodes::Node& column);
// Brings a card column's surface classes in line with its props.
void surface_update(nodes::Node& column);

}  // namespace ravu::native::kinds
