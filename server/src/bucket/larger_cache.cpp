#include "server/src/bucket/larger_cache.hpp"

#include <format>
#include <utility>

namespace zarno::server::bucket {

Result<LargerCache> LargerCache::raise(sqlite::Connection& db, std::int64_t kib) {
  const auto before = TRY(db.one<std::int64_t>("PRAGMA cache_size"));
  // SQLite reads a negative cache_size as KiB and a positive one as pages.
  TRY(db.run_script(std::format("PRAGMA cache_size = -{};", kib)));
  return LargerCache(db, before);
}

// The emptied source restores nothing.
LargerCache::LargerCache(LargerCache&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), before_(other.before_) {}

LargerCache::~LargerCache() {
  if (db_) (void)db_->run_script(std::format("PRAGMA cache_size = {};", before_));
}

}  // namespace zarno::server::bucket
