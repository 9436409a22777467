#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/diff.hpp"

// The "set" operations that follow changed inputs, and the inputs behind values the host edits
// on its own. Pure functions over the descriptor; the runtime calls them under its lock.
namespace ravu::ui {

// Appends a "set" for every node (templates included) whose properties depend on a dirty input,
// with the number of the host's last edit that the value had taken in when the node's echo
// property is among them.
void push_changed_ops(const ViewDescriptor& view, const std::vector<NodeDescriptor>& nodes,
                      const std::vector<platform::json::Value>& values,
                      const std::vector<bool>& dirty, const EchoTable& echoes,
                      platform::json::Array& ops);

// The input that the node's echo property is bound to, or none.
std::optional<std::size_t> echo_input(const std::vector<NodeDescriptor>& nodes, std::uint32_t id);

// Whether the edited value `key` shows input `index`: a node's echo property bound to the input,
// or a field of a row of the list the input holds.
bool shows_input(const ViewDescriptor& view, const EchoKey& key, std::size_t index);

// For a "back" event of a split: the input behind the "shown" of its second pane, or none.
std::optional<std::size_t> pushed_pane_input(const std::vector<NodeDescriptor>& nodes,
                                             std::uint32_t id);

}  // namespace ravu::ui
