#pragma once

#include <set>
#include <string>

#include "server/src/bucket/replica/records.hpp"

// What the copy's change log says about a list shown before a thread was marked seen. A pure
// function; any thread may call it.
namespace zarno::main_view {

// Whether the page holds every change and each of them is one of `messages` becoming seen: then
// the list read again would differ from the one read before the page only in the unread flag of
// the thread those messages belong to, since no view's membership depends on what was seen.
bool only_seen(const server::bucket::replica::ReplicaChanges& changes,
               const std::set<std::string>& messages);

}  // namespace zarno::main_view
