#pragma once

#include <utility>

#include "server/src/api/error.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {

// Runs a read-edit-store of the configuration inside one write that takes the write lock at its
// start, so that nothing another writer stores can fall between what the edit reads and what it
// writes. The edit works on the caller's bucket and returns an ApiResult; it is committed (views
// refreshed, subscribers woken) only when it succeeds, and rolled back whole otherwise. A failure
// to begin or to commit is the store's: 500.
template <class Edit>
auto locked_edit(Bucket& bucket, Edit&& edit) -> decltype(edit()) {
  auto write = TRY(store_result(bucket.begin_write()));
  auto result = std::forward<Edit>(edit)();
  if (!result) return result;
  TRY(store_result(bucket.commit(std::move(write))));
  return result;
}

}  // namespace zarno::server::api
