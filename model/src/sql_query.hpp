#pragma once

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

}  // namespace zarno::model
