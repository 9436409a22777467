/*
 * Turns measured rows into the text of the table. `render` first makes every cell a string, then
 * takes each column's width from the longest, and only then pads and joins them. The verdict of
 * `met` serves twice, as the last cell and, by its "no:" prefix, as the sign that a row's cause is
 * to be printed below.
 */
#include "tools/bench/src/table.hpp"

#include <algorithm>
#include <format>

namespace zarno::bench {
namespace {

// Keeps about three digits of a time: 1234 gives "1.23 s", 123.4 "123 ms", 12.34 "12.3 ms" and
// 1.234 "1.23 ms".
std::string shown(const Row& row, std::optional<double> value) {
  if (!value) return "-";
  if (row.unit == Unit::megabytes) return std::format("{:.0f} MB", *value);
  if (row.unit == Unit::percent) return std::format("{:.2f}%", *value);
  const double ms = *value;
  if (ms >= 1000) return std::format("{:.2f} s", ms / 1000);
  if (ms >= 100) return std::format("{:.0f} ms", ms);
  if (ms >= 10) return std::format("{:.1f} ms", ms);
  return std::format("{:.2f} ms", ms);
}

}  // namespace

std::string grouped(std::uint64_t number) {
  auto digits = std::format("{}", number);
  // Works from the right, so an insertion leaves the places still to come where they were: 1234567
  // gets commas at 4 and then 1. The index is signed because it runs below zero.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// The last value decides whether the row counts as measured; other unset values are passed over. A
// value equal to its goal meets it.
std::string met(const Row& row) {
  if (row.values.empty() || !row.values.back()) return "not measured";
  if (row.peer) return "peer";
  if (!row.goal.most) return "not measured";
  std::vector<std::string> short_of;
  for (const auto& value : row.values) {
    if (value && *value > *row.goal.most) short_of.push_back(shown(row, value));
  }
  const auto& smallest = row.values.front();
  // With a ratio of 2 and 4 ms at the smallest size, 10 ms adds "2.5x the smallest". Without a
  // smallest value no ratio is checked.
  for (std::size_t index = 1; row.goal.ratio && smallest && index < row.values.size(); ++index) {
    const auto& value = row.values[index];
    if (value && *value > *row.goal.ratio * *smallest) {
      short_of.push_back(std::format("{:.1f}x the smallest", *value / *smallest));
    }
  }
  if (short_of.empty()) return "yes";
  std::string text = "no:";
  // A size above 3 means that a reason already follows "no:", so the next one takes a comma.
  for (const auto& reason : short_of) text += (text.size() > 3 ? ", " : " ") + reason;
  return text;
}

std::string render(std::span<const Row> rows, std::span<const std::uint64_t> sizes) {
  std::vector<std::vector<std::string>> lines;
  auto& header = lines.emplace_back(std::vector<std::string>{"work"});
  for (const auto size : sizes) header.push_back(grouped(size));
  header.insert(header.end(), {"goal", "met?"});
  for (const auto& row : rows) {
    auto& line = lines.emplace_back(std::vector<std::string>{row.work});
    // One value under three sizes gives two dashes and then the value. The min keeps the unsigned
    // subtraction from wrapping when a row has more values than there are sizes.
    const auto missing = sizes.size() - std::min(sizes.size(), row.values.size());
    line.insert(line.end(), missing, "-");
    for (std::size_t index = 0; index + missing < sizes.size(); ++index) {
      line.push_back(shown(row, row.values[index]));
    }
    line.insert(line.end(), {row.goal.text, met(row)});
  }
  std::vector<std::size_t> widths(lines.front().size());
  for (const auto& line : lines) {
    for (std::size_t column = 0; column < line.size(); ++column) {
      widths[column] = std::max(widths[column], line[column].size());
    }
  }
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto& line = lines[index];
    // The work and the goal read from the left, the values from the right; the last column
    // needs no padding.
    for (std::size_t column = 0; column + 1 < line.size(); ++column) {
      const bool left = column == 0 || column + 2 == line.size();
      text += left ? std::format("{:<{}}  ", line[column], widths[column])
                   : std::format("{:>{}}  ", line[column], widths[column]);
    }
    text += line.back() + "\n";
    if (index == 0) {
      std::size_t width = 0;
      for (const auto column : widths) width += column + 2;
      // The last column has no gap after it, so its two blanks come off the rule.
      text += std::string(width - 2, '-') + "\n";
    }
  }
  bool first = true;
  for (const auto& row : rows) {
    // The colon matters: "not measured" starts with "no" as well.
    if (row.why.empty() || !met(row).starts_with("no:")) continue;
    text += std::format("{}why {}: {}\n", first ? "\n" : "", row.work, row.why);
    first = false;
  }
  return text;
}

}  // namespace zarno::bench
