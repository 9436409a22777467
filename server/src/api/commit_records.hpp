#pragma once

#include <string>

#include "platform/src/json/record.hpp"

namespace zarno::server::api {

// The optional body of the single-message changes: without `commit` (or with it false) the
// server only says what it would write.
struct CommitRequest {
  bool commit = false;

  bool operator==(const CommitRequest&) const = default;

  static constexpr auto fields =
      json::fields(json::field("commit", &CommitRequest::commit).defaulted());
};

// The answer of a single-message change: whether it was carried out, and the one line that says
// what was (or would be) written.
struct WriteBackResponse {
  bool committed = false;
  std::string plan;

  bool operator==(const WriteBackResponse&) const = default;

  static constexpr auto fields =
      json::fields(json::field("committed", &WriteBackResponse::committed),
                   json::field("plan", &WriteBackResponse::plan));
};

}  // namespace zarno::server::api
