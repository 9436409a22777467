#pragma once

#include "ravu/native/linux/nodes/node.hpp"

// Reports of where the pointer is and what is on screen: a watched row or column sends "hover"
// true when the pointer enters it and false when it leaves, and "visible" true when it comes into
// view and false when it goes, each with the row keys of the report it answers. Main thread only.
namespace ravu::native::kinds {

// Watches the pointer over the node's outer widget for "hover"; the watch lives with the widget.
void hover_watch(nodes::Node& node);
// Watches whether the node's outer widget is on screen for "visible", re-checking only after
// something may have moved it (the placement count of its frame clock changed); the watch lives
// with the widget.
void visibility_watch(nodes::Node& node);
// Installs the watches that the node's events ask for.
void install_watches(nodes::Node& node);

}  // namespace ravu::native::kinds
