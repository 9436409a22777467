#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/replica_log.hpp"

namespace zarno::server::bucket::replica {

// Which answer a replica failure calls for: the request is not acceptable (400), it belongs to a
// replica state that no longer holds (409), or the store failed (500).
enum class ReplicaErrorKind { bad_request, conflict, internal };

// The one failure of the replica's read side: a message for people, a fixed code for programs,
// and a kind. A plain value. A store or JSON error converts into an internal one that keeps its
// text, so that their steps can fail straight out with TRY.
struct ReplicaError {
  std::string message;
  std::string_view code;
  ReplicaErrorKind kind = ReplicaErrorKind::internal;

  ReplicaError(std::string message, std::string_view code, ReplicaErrorKind kind)
      : message(std::move(message)), code(code), kind(kind) {}
  ReplicaError(const Error& error) : ReplicaError(internal(error.text())) {}

  static ReplicaError bad_request(std::string_view code, std::string message) {
    return {std::move(message), code, ReplicaErrorKind::bad_request};
  }
  static ReplicaError internal(std::string message) {
    return {std::move(message), "internal_error", ReplicaErrorKind::internal};
  }
  // The HTTP status that the API answers with.
  int status() const;

  bool operator==(const ReplicaError&) const = default;
};

template <class T>
using ReplicaResult = std::expected<T, ReplicaError>;

// The bucket's replica state, for the read side inside its own read transaction.
ReplicaResult<ReplicaState> state(sqlite::Connection& db);

// A revision as a client or a remote replica writes it: an optional sign and decimal digits, not
// negative, within 64 bits. Pure; any thread may call it.
ReplicaResult<std::int64_t> revision(std::string_view text);

}  // namespace zarno::server::bucket::replica
