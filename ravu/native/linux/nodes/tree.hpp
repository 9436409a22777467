#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ravu/native/linux/nodes/node.hpp"

// Building, finding, mounting and unmounting the nodes of a window's tree. Main thread only; every
// function works on the nodes of one UI state.
namespace ravu::native::nodes {

// A node built from a create op (or, with `definition`, from a template element): its kind, copies
// of its props, choices and events, and its template definitions. Null when the op is malformed or
// names no kind.
std::shared_ptr<Node> node_from_json(UiState& state, const json::Value& op, bool definition);

// The first node of the static tree with the id, root first in pre-order; null when absent.
Node* find_node(UiState& state, std::uint32_t id);
// The first template definition with the id anywhere under the static tree; null when absent.
Node* find_definition(UiState& state, std::uint32_t id);
// The first node of the live tree (static nodes and row instances) with the id and row key (no
// key matches only nodes outside rows); null when absent.
Node* find_live_node(UiState& state, std::uint32_t id, std::optional<std::string_view> key);

// The node's live row instances, as its kind reports them; none for definitions.
std::vector<Node*> instances_of(Node& node);
// Whether the node's kind shows the child now.
bool shows(Node& node, Node& child);

// Mounts the node (builds its widgets, mounts what it shows, places it); true when it was mounted
// already. A node whose child failed stays mounted and the answer is false.
bool mount(Node& node);
// Unmounts the node and all it holds, then refreshes its layout parent.
void unmount(Node& node);
// Re-decides, through the whole mounted subtree, which children are shown.
void remount(Node& node);
// Re-decides which of the node's children are shown: mounts and unmounts them; false when a
// child it now shows cannot be built.
bool mount_children(Node& node);

// Links the child under the parent after every child whose index is not above its own.
void link_child(Node& parent, std::shared_ptr<Node> child);
// Refreshes the direct children of the root anchored to the node (its "anchor" and "anchor-key").
void refresh_anchored(Node& node);

}  // namespace ravu::native::nodes
