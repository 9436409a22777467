#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/sqlite/row.hpp"

namespace zarno::server::bucket {

// A response kept for an idempotent request: its status, its content type if it had one, its
// body bytes exactly as sent, and the fingerprint of the request it answered (none in files
// written before requests had one). A plain value.
struct AcceptedResponse {
  std::uint16_t status = 0;
  std::optional<std::string> content_type;
  sqlite::Blob body;
  std::optional<std::string> fingerprint;

  bool operator==(const AcceptedResponse&) const = default;
};

// A committed send under an idempotency key that has not been answered yet: kept from the write
// that commits to sending until the answer is stored, so that a repeat of the request after a
// crash knows which message the first attempt may have sent. A plain value.
struct PendingSend {
  std::string key;
  std::string request;
  std::string fingerprint;
  std::string message_id;

  bool operator==(const PendingSend&) const = default;
};

}  // namespace zarno::server::bucket
