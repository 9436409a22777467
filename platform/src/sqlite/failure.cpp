/*
 * Builds an Error from an SQLite result code.
 */
#include "platform/src/sqlite/failure.hpp"

#include <sqlite3.h>

#include "platform/src/sqlite/code.hpp"

namespace platform::sqlite {

Error failure(sqlite3* db, int status) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status);
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT (517) becomes SQLITE_BUSY (5).
  return {static_cast<Code>(status & 0xff), message};
}

}  // namespace platform::sqlite
