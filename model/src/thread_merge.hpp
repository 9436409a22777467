#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace zarno::model {

// The conversation `source` was merged into `target`.
struct MergeEdge {
  std::string source;
  std::string target;

  bool operator==(const MergeEdge&) const = default;
};

// The conversation an identifier ends at when its merge edges are followed, taking the first edge
// out of each identifier. Fails when the walk comes back to an identifier it has passed.
Result<std::string> resolve_thread(std::string_view id, std::span<const MergeEdge> edges);

}  // namespace zarno::model
