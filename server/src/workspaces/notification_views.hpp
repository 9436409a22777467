#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"

namespace zarno::server {

// The views chosen for a kind of new-mail signal ("notify_views" for desktop notifications,
// "badge_views" for the launcher badge): the strings of the array stored under `key` in the
// workspace's preference object, in stored order; without such an array, "inbox" when the
// workflow has a view of exactly that name, else none. Pure; any thread may call it.
std::vector<std::string> chosen_views(const json::Value& prefs, std::string_view key,
                                      std::span<const std::string> view_names);

}  // namespace zarno::server
