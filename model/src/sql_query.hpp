#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zarno::model {

// SQL text with its parameters: every parameter is a text, bound by position to the placeholders
// as SQLite numbers them (a bare `?` takes the next number). It carries a condition as well as a
// whole statement; one text holds one statement.
struct SqlQuery {
  std::string sql;
  std::vector<std::string> params;

  bool operator==(const SqlQuery&) const = default;
};

// "?, ?, ?": one positional parameter for each of `count` values, for an IN list.
inline std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

}  // namespace zarno::model
