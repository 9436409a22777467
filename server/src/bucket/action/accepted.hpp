#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/sqlite/row.hpp"

namespace zarno::server::bucket {

// A response kept for an idempotent request: its status, its content type if it had one, and
// its body bytes exactly as sent. A plain value.
struct AcceptedResponse {
  std::uint16_t status = 0;
  std::optional<std::string> content_type;
  sqlite::Blob body;

  bool operator==(const AcceptedResponse&) const = default;
};

}  // namespace zarno::server::bucket
