#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The benchmark's table: each work's median time at the two sizes against its goal.
namespace zarno::bench {

// A work's goal: at most `most` (in the row's unit) at the larger size and, when `ratio` is set, at
// most that many times its value at the smaller size. Without `most` it is a goal this table does
// not check; `text` says it as the table shows it.
struct Goal {
  std::optional<double> most;
  std::optional<double> ratio;
  std::string text;
};

// What a row's values are: times in milliseconds, sizes in megabytes or shares of a core in
// percent.
enum class Unit { milliseconds, megabytes, percent };

// One line of the table; a value left unset was not measured.
struct Row {
  std::string work;
  std::optional<double> small;
  std::optional<double> large;
  Goal goal;
  Unit unit = Unit::milliseconds;
};

// "yes", or "no" and what fell short (the time, the ratio or both), or "not measured" when the
// larger size has no time or the goal is one the table does not check. Pure.
std::string met(const Row& row);

// The table as aligned text, a header naming the two sizes and one line per row. Pure.
std::string render(std::span<const Row> rows, std::uint64_t small_size, std::uint64_t large_size);

// A number with a comma between each group of three digits, as "100,000". Pure.
std::string grouped(std::uint64_t number);

}  // namespace zarno::bench
