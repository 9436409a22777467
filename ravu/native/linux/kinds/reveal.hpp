#pragma once

#include "ravu/native/linux/nodes/node.hpp"

// The two softer forms of a "when" node: a reveal, whose content slides open and shut while it
// fades, and a kept node, whose content stays built while hidden, so that it keeps its text,
// scroll place and state. Main thread only.
namespace ravu::native::kinds {

// The kind record a "when" node takes by its props: the reveal's with "reveal" true, else the kept
// one's with "keep" true, else `plain`.
const nodes::Kind* when_variant(const json::Object& props, const nodes::Kind* plain);

// Re-applies the hidden state of a kept node that is hidden, since whether it keeps a place of
// zero size in its box depends on the box's spacing; nothing for any other node. Rows and
// columns call it for their layout children at every update.
void kept_sync(nodes::Node& node);

}  // namespace ravu::native::kinds
