#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "server/src/bucket/replica_error.hpp"

namespace zarno::server::bucket::replica {

// One of the nineteen collections that a replica publishes, each named like the bucket table it
// publishes and keyed by a fixed shape. A plain value; its functions are pure and any thread may
// call them.
class Collection {
 public:
  enum Value : std::uint8_t {
    messages,
    tags,
    attachments,
    seen,
    screener,
    thread_state,
    route,
    note,
    thread_name,
    thread_merge,
    folders,
    settings,
    runtime,
    workflows,
    rules,
    accounts,
    identities,
    drafts,
    draft_attachments,
  };

  static constexpr std::size_t kCount = 19;

  // Every collection in the order in which a table comes after each table it refers to: the
  // order in which rows are applied (deletions go the other way) and a snapshot is walked.
  static const std::array<Collection, kCount> ALL;

  constexpr Collection(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The wire name, which is also the table's.
  std::string_view name() const;

  // How many elements a key has: 2 for tags, attachments, folders and draft_attachments.
  std::size_t arity() const;

  // The collection of that exact name; another name fails with "unknown_collection".
  static ReplicaResult<Collection> named(std::string_view name);

  // The elements of a key given as text, which must be the compact canonical JSON array that
  // the change log stores for this collection; anything else fails with "invalid_key".
  ReplicaResult<std::vector<json::Value>> key(std::string_view key_text) const;

 private:
  Value value_;
};

// The compact JSON text of a key's elements, as SQLite's json_array() writes it.
std::string key_text(std::span<const json::Value> elements);

}  // namespace zarno::server::bucket::replica
