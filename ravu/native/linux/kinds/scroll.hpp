#pragma once

#include "ravu/native/linux/nodes/node.hpp"

// The scroll kind's service to the core's batch operations. Main thread only.
namespace ravu::native::kinds {

// Moves a mounted scroll node to the end of its content: a bottom-start node stays pinned there
// and follows new content, a top-start one is unpinned and stays where it is as content grows.
void scroll_to_end(nodes::Node& node);

}  // namespace ravu::native::kinds
