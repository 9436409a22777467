/*
 * Reads single columns of a statement's current row without SQLite's silent type conversions. Each
 * read first checks the index in value_of; reads of a value then go through expect, which compares
 * the storage type before the value is extracted. Ranged, unsigned and boolean reads build on the
 * plain integer read, and text copies what text_view finds. A bad index or range gives
 * Code::range, a wrong type Code::mismatch.
 */
#include "platform/src/sqlite/row.hpp"

#include <format>
#include <limits>

#include <sqlite3.h>

#include "platform/src/sqlite/code.hpp"

namespace platform::sqlite {
namespace {

std::string_view described(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "null";
  }
}

std::string column_named(sqlite3_stmt* statement, int index) {
  const char* name = sqlite3_column_name(statement, index);
  return std::format("column {} {}", index, quoted(name != nullptr ? name : ""));
}

// The column's value, after making sure that the row has it. It is read in place with the
// value calls, which cost less than the column calls of the same name and give the same.
Result<sqlite3_value*> value_of(sqlite3_stmt* statement, int index) {
  // SQLite leaves a column index outside the row undefined, so it is refused here. With two
  // columns, index 2 fails as "no column 2 in a row of 2".
  const int count = sqlite3_column_count(statement);
  if (index < 0 || index >= count) {
    return fail(Code::range, std::format("no column {} in a row of {}", index, count));
  }
  return sqlite3_column_value(statement, index);
}

// The column's value when its storage type is one of `accepted`.
Result<sqlite3_value*> expect(sqlite3_stmt* statement, int index,
                              std::initializer_list<int> accepted, std::string_view wanted) {
  sqlite3_value* value = TRY(value_of(statement, index));
  const int type = sqlite3_value_type(value);
  if (std::ranges::find(accepted, type) != accepted.end()) return value;
  return fail(Code::mismatch, std::format("{} is {}, not {}", column_named(statement, index),
                                          described(type), wanted));
}

// The bounds have their own type so that an unsigned maximum prints as such, while the value stays
// signed and can show as negative.
template <class T>
std::unexpected<Error> outside(sqlite3_stmt* statement, int index, std::int64_t value, T low,
                               T high) {
  return fail(Code::range, std::format("{} holds {}, outside {} to {}",
                                       column_named(statement, index), value, low, high));
}

}  // namespace

Result<bool> Row::is_null(int index) const {
  return sqlite3_value_type(TRY(value_of(statement_, index))) == SQLITE_NULL;
}

Result<std::int64_t> Row::integer(int index) const {
  return sqlite3_value_int64(TRY(expect(statement_, index, {SQLITE_INTEGER}, "an integer")));
}

Result<std::int64_t> Row::integer(int index, std::int64_t low, std::int64_t high) const {
  const std::int64_t value = TRY(integer(index));
  if (value < low || value > high) return outside(statement_, index, value, low, high);
  return value;
}

Result<std::uint64_t> Row::unsigned_integer(int index) const {
  const std::int64_t value = TRY(integer(index));
  if (value < 0) {
    // A stored -1 is reported as itself, not as the huge number that the cast below would make of
    // it.
    return outside(statement_, index, value, std::uint64_t{0},
                   std::numeric_limits<std::uint64_t>::max());
  }
  return static_cast<std::uint64_t>(value);
}

Result<double> Row::real(int index) const {
  // An INTEGER is converted to double, so magnitudes above 2^53 may be rounded.
  return sqlite3_value_double(
      TRY(expect(statement_, index, {SQLITE_FLOAT, SQLITE_INTEGER}, "a real number")));
}

Result<std::string> Row::text(int index) const { return std::string(TRY(text_view(index))); }

Result<std::string_view> Row::text_view(int index) const {
  sqlite3_value* value = TRY(expect(statement_, index, {SQLITE_TEXT}, "text"));
  // The text call comes before the byte count because it may convert the value to UTF-8, and the
  // count must describe the converted bytes.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
  return bytes != nullptr ? std::string_view(bytes, size) : std::string_view();
}

Result<Blob> Row::blob(int index) const {
  sqlite3_value* value = TRY(expect(statement_, index, {SQLITE_BLOB}, "a blob"));
  const auto* bytes = static_cast<const std::byte*>(sqlite3_value_blob(value));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
  // SQLite gives a null pointer for a zero-length blob, which becomes an empty Blob.
  return bytes != nullptr ? Blob(bytes, bytes + size) : Blob();
}

// A stored 2 fails with Code::range instead of counting as true.
Result<bool> Row::boolean(int index) const { return TRY(integer(index, 0, 1)) == 1; }

}  // namespace platform::sqlite
