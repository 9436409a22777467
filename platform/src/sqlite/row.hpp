#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/argument.hpp"

struct sqlite3_stmt;

namespace platform::sqlite {

// The current row of a running query, lent to a reader for as long as the statement stays on that
// row. Columns are read by index from 0, strictly by type: an integer is read only from INTEGER, a
// double from REAL or INTEGER, text only from TEXT, bytes only from BLOB, and NULL only into an
// optional. Anything else fails with a `Code::mismatch` error that names the column.
class Row {
 public:
  // The row on which `statement` stands; made by the connection that runs it.
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  // Whether the column holds NULL; a column that the row does not have fails.
  Result<bool> is_null(int index) const;

  Result<std::int64_t> integer(int index) const;
  // An INTEGER from `low` to `high`; any other value fails with `Code::range`.
  Result<std::int64_t> integer(int index, std::int64_t low, std::int64_t high) const;
  Result<std::uint64_t> unsigned_integer(int index) const;
  Result<double> real(int index) const;
  Result<std::string> text(int index) const;
  // The text in place, valid only while the statement stays on this row.
  Result<std::string_view> text_view(int index) const;
  Result<Blob> blob(int index) const;
  // An INTEGER that is 0 or 1.
  Result<bool> boolean(int index) const;

  // The column as `T`: one of the types above, any other integer type (range-checked), or an
  // optional of one of them, empty for NULL.
  template <class T>
  Result<T> get(int index) const;

 private:
  sqlite3_stmt* statement_;
};

// The columns of a struct that rows are read into, in column order:
//
//   struct Name {
//     std::string thread;
//     std::optional<std::string> name;
//     static constexpr auto columns = sqlite::columns(&Name::thread, &Name::name);
//   };
template <class... Members>
constexpr std::tuple<Members...> columns(Members... members) {
  return {members...};
}

// A struct that declares its columns.
template <class T>
concept Mapped = requires { T::columns; };

// What a query gives for each row when read as `T...`: the one value (a struct whose columns are
// mapped takes the leading columns), or a tuple of the values of the leading columns.
template <class... T>
using Record = std::conditional_t<sizeof...(T) == 1, std::tuple_element_t<0, std::tuple<T...>>,
                                  std::tuple<T...>>;

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads column `index` into `out`; on failure keeps the error and gives false, so that a fold over
// `&&` stops at the first failing column.
template <class T>
bool read_into(const Row& row, int index, T& out, std::optional<Error>& error) {
  auto value = row.get<T>(index);
  if (!value) {
    error = std::move(value).error();
    return false;
  }
  out = *std::move(value);
  return true;
}

template <class... T, std::size_t... I>
Result<std::tuple<T...>> read_tuple(const Row& row, std::index_sequence<I...>) {
  std::tuple<T...> values;
  std::optional<Error> error;
  if (!(read_into(row, static_cast<int>(I), std::get<I>(values), error) && ...)) {
    return std::unexpected(std::move(*error));
  }
  return values;
}

template <Mapped T>
Result<T> read_mapped(const Row& row) {
  T value{};
  std::optional<Error> error;
  const bool read = std::apply(
      [&](auto... members) {
        int index = 0;
        return (read_into(row, index++, value.*members, error) && ...);
      },
      T::columns);
  if (!read) return std::unexpected(std::move(*error));
  return value;
}

}  // namespace detail

template <class T>
Result<T> Row::get(int index) const {
  if constexpr (detail::IsOptional<T>::value) {
    if (TRY(is_null(index))) return T{};
    auto value = TRY(get<typename T::value_type>(index));
    return T{std::move(value)};
  } else if constexpr (std::same_as<T, bool>) {
    return boolean(index);
  } else if constexpr (std::same_as<T, std::int64_t>) {
    return integer(index);
  } else if constexpr (std::unsigned_integral<T> && sizeof(T) == sizeof(std::uint64_t)) {
    return static_cast<T>(TRY(unsigned_integer(index)));
  } else if constexpr (std::integral<T>) {
    return static_cast<T>(
        TRY(integer(index, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
  } else if constexpr (std::same_as<T, double>) {
    return real(index);
  } else if constexpr (std::same_as<T, std::string>) {
    return text(index);
  } else if constexpr (std::same_as<T, Blob>) {
    return blob(index);
  } else {
    static_assert(false, "a column is read as an integer, double, std::string, Blob or optional");
  }
}

// One row as `T...` (see Record).
template <class... T>
Result<Record<T...>> read_record(const Row& row) {
  if constexpr (sizeof...(T) == 1 && (Mapped<T> && ...)) {
    return detail::read_mapped<T...>(row);
  } else if constexpr (sizeof...(T) == 1) {
    return row.get<T...>(0);
  } else {
    return detail::read_tuple<T...>(row, std::index_sequence_for<T...>{});
  }
}

}  // namespace platform::sqlite
