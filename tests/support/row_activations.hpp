#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/core/ui/builder.hpp"

namespace zarno::testing {

// The actions a view fires on "activate", each checked to be bound where a list reports it: on the
// first root of a list's row template, never on the list itself.
inline std::set<std::uint32_t> row_activations(const ravu::ui::ViewDescriptor& view) {
  std::set<std::uint32_t> first_rows;
  const auto walk = [&](auto& self, const std::vector<ravu::ui::NodeDescriptor>& nodes) -> void {
    for (const auto& node : nodes) {
      if (node.kind == "list" && !node.templates.empty()) first_rows.insert(node.templates[0].node);
      self(self, node.templates);
    }
  };
  walk(walk, view.nodes);
  std::set<std::uint32_t> activated;
  for (const auto& action : view.actions) {
    if (action.event != "activate") continue;
    EXPECT_TRUE(first_rows.contains(action.node)) << "node " << action.node;
    activated.insert(action.index);
  }
  return activated;
}

}  // namespace zarno::testing
