#pragma once

#include <optional>
#include <string>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/sqlite/connection.hpp"

namespace zarno::server::bucket {

// The workspace's settings as the API hands them out: the preference object, whose members the
// clients choose and the store keeps in their order, and the space a client opens first, which
// the bucket does not keep.
struct Settings {
  json::Value prefs = json::Object();
  std::optional<std::string> start_space;

  bool operator==(const Settings&) const = default;

  static constexpr auto fields = json::fields(json::field("prefs", &Settings::prefs),
                                              json::field("start_space", &Settings::start_space));
};

// Stores the preference object in the single settings row, inside the caller's write.
Result<void> store_prefs(sqlite::Connection& db, const json::Value& prefs);

}  // namespace zarno::server::bucket
