#pragma once

#include <utility>

#include "server/src/api/error.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {

// Runs a read-edit-store of the configuration inside one write that takes the write lock at its
// start, so that nothing another writer stores can fall between what the edit reads and what it
// writes. The edit works on the caller's bucket and returns an ApiResult; it is committed (views
// refreshed, subscribers woken) only when it succeeds, and rolled back whole otherwise. A failure
// to begin or to commit is the store's: 500.
template <class Edit>
auto locked_edit(Bucket& bucket, Edit&& edit) -> decltype(edit()) {
  auto write = bucket.begin_write();
  if (!write) return std::unexpected(ApiError::internal(write.error()));
  auto result = std::forward<Edit>(edit)();
  if (!result) return result;
  if (auto committed = bucket.commit(std::move(*write)); !committed) {
    return std::unexpected(ApiError::internal(committed.error()));
  }
  return result;
}

}  // namespace zarno::server::api
