/*
 * Follows merge edges from one identifier to the next until no edge leads on, searching both lists
 * linearly.
 */
#include "model/src/thread_merge.hpp"

#include <algorithm>
#include <vector>

namespace zarno::model {

Result<std::string> resolve_thread(std::string_view id, std::span<const MergeEdge> edges) {
  std::string current(id);
  std::vector<std::string> visited;
  for (;;) {
    if (std::ranges::contains(visited, current)) {
      return fail("thread merge cycle involving " + quoted(current));
    }
    // The start is recorded too, so an edge from a to a fails.
    visited.push_back(current);
    const auto edge = std::ranges::find(edges, current, &MergeEdge::source);
    if (edge == edges.end()) return current;
    current = edge->target;
  }
}

}  // namespace zarno::model
