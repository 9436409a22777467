#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The benchmark's table: each work's median time at every size against its goal.
namespace zarno::bench {

// A work's goal: at most `most` (in the row's unit) at every size measured and, when `ratio` is
// set, at most that many times its value at the smallest size. Without `most` it is a goal this
// table does not check; `text` says it as the table shows it.
struct Goal {
  std::optional<double> most;
  std::optional<double> ratio;
  std::string text;
};

// What a row's values are: times in milliseconds, sizes in megabytes or shares of a core in
// percent.
enum class Unit { milliseconds, megabytes, percent };

// One line of the table. `values` holds one value per size, the smallest first; a row with fewer
// values than the table has sizes fills its last columns (a window row has one value, measured on
// mail of its own that the work names). A value left unset was not measured. `why` is what the
// profile gave as the cause of a miss, shown under the table when the goal is not met. A `peer`
// row gives another program's figure beside ours, against no goal.
struct Row {
  std::string work;
  std::vector<std::optional<double>> values;
  Goal goal;
  Unit unit = Unit::milliseconds;
  std::string why;
  bool peer = false;
};

// "yes", or "no" and what fell short (the values, the ratios or both), or "not measured" when the
// last size has no value or the goal is one the table does not check; "peer" for a peer's row that
// was measured. Pure.
std::string met(const Row& row);

// The table as aligned text, a header naming the sizes and one line per row, then the cause of
// each miss that has one. Pure.
std::string render(std::span<const Row> rows, std::span<const std::uint64_t> sizes);

// A number with a comma between each group of three digits, as "100,000". Pure.
std::string grouped(std::uint64_t number);

}  // namespace zarno::bench
