/*
 * Builds live change entries out of snapshot and related rows by moving their parts.
 */
#include "server/src/bucket/replica/records.hpp"

namespace zarno::server::bucket::replica {

// The row lacks its collection's name, so the caller supplies it.
ReplicaChange as_change(std::string_view collection, ReplicaRow row) {
  return {std::string(collection), std::move(row.key), std::move(row.revision), false,
          std::move(row.value)};
}

ReplicaChange as_change(ReplicaRelated row) {
  return {std::move(row.collection), std::move(row.key), std::move(row.revision), false,
          std::move(row.value)};
}

}  // namespace zarno::server::bucket::replica
