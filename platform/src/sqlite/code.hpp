#pragma once

namespace platform::sqlite {

// The kind of every error that this library gives: SQLite's primary result code, so that a caller
// can tell a busy database from a broken constraint with `error.is(Code::busy)`. The text of such
// an error is SQLite's own message. The library's own refusals use the nearest code: `range` for a
// parameter count or column index that does not match the statement, `mismatch` for a column that
// does not hold the type asked for, `misuse` for SQL text that holds no statement or more than one,
// and `not_found` for a query that was to give a row and gave none.
enum class Code {
  error = 1,
  internal = 2,
  permission = 3,
  abort = 4,
  busy = 5,
  locked = 6,
  no_memory = 7,
  read_only = 8,
  interrupted = 9,
  io = 10,
  corrupt = 11,
  not_found = 12,
  full = 13,
  cannot_open = 14,
  protocol = 15,
  empty = 16,
  schema = 17,
  too_big = 18,
  constraint = 19,
  mismatch = 20,
  misuse = 21,
  no_large_files = 22,
  authorization = 23,
  format = 24,
  range = 25,
  not_a_database = 26,
};

}  // namespace platform::sqlite
