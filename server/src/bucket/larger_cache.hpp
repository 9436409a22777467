#pragma once

#include <cstdint>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

namespace zarno::server::bucket {

// Raises a connection's page cache to `kib` KiB for as long as it lives, then gives the cache its
// size back, which frees the pages beyond it once the write has ended. Lives on the connection's
// thread, inside the write that needs the pages; scopes may nest.
class LargerCache {
 public:
  static Result<LargerCache> raise(sqlite::Connection& db, std::int64_t kib);
  LargerCache(LargerCache&& other) noexcept;
  LargerCache(const LargerCache&) = delete;
  LargerCache& operator=(const LargerCache&) = delete;
  LargerCache& operator=(LargerCache&&) = delete;
  ~LargerCache();

 private:
  LargerCache(sqlite::Connection& db, std::int64_t before) : db_(&db), before_(before) {}

  sqlite::Connection* db_;
  std::int64_t before_;
};

}  // namespace zarno::server::bucket
