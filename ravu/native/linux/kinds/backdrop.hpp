#pragma once

#include "ravu/native/linux/nodes/node.hpp"

// A column's backdrop: a picture that covers the column, a scrim over it, and the column's content
// laid at the bottom, in front of both. With an aspect the column is at least as high as the
// picture needs at its width; with "fade" the picture fades out above the content instead of
// showing the scrim. Main thread only.
namespace ravu::native::kinds {

// Puts a new column's content over a backdrop picture when its props have "backdrop".
void backdrop_install(nodes::Node& column);
// Shows the column's "backdrop" picture with its "aspect" and "fade"; nothing for a column made
// without one.
void backdrop_update(nodes::Node& column);

}  // namespace ravu::native::kinds
