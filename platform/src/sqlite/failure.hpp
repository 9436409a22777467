#pragma once

#include "platform/src/error.hpp"

struct sqlite3;

namespace platform::sqlite {

// The error for the result code `status` of a call on `db`: SQLite's own message for it, with the
// primary code as its kind. Without a connection the message is the generic one for the code.
Error failure(sqlite3* db, int status);

}  // namespace platform::sqlite
