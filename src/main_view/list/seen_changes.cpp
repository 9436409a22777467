/*
 * Decides from one page of the change log whether the copy changed only by given messages becoming
 * seen.
 */
#include "src/main_view/list/seen_changes.hpp"

#include <algorithm>

#include "server/src/bucket/replica/collection.hpp"

namespace zarno::main_view {

bool only_seen(const server::bucket::replica::ReplicaChanges& changes,
               const std::set<std::string>& messages) {
  using server::bucket::replica::Collection;
  if (changes.has_more) return false;
  // An empty page passes. A deletion, another collection, an unreadable key or a message outside
  // the set fails it.
  return std::ranges::all_of(changes.changes, [&](const auto& change) {
    if (change.collection != Collection(Collection::seen).name() || change.deleted) return false;
    const auto key = Collection(Collection::seen).key(change.key);
    return key && key->front().is_string() &&
           messages.contains(std::string(key->front().as_string()));
  });
}

}  // namespace zarno::main_view
