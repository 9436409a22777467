#include "tools/bench/src/table.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <vector>

namespace zarno::bench {
namespace {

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
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

std::string met(const Row& row) {
  if (!row.large || !row.goal.most) return "not measured";
  std::vector<std::string> short_of;
  if (*row.large > *row.goal.most) short_of.push_back(shown(row, row.large));
  if (row.goal.ratio && row.small && *row.large > *row.goal.ratio * *row.small) {
    short_of.push_back(std::format("{:.1f}x the smaller", *row.large / *row.small));
  }
  if (short_of.empty()) return "yes";
  std::string text = "no:";
  for (const auto& reason : short_of) text += (text.size() > 3 ? ", " : " ") + reason;
  return text;
}

std::string render(std::span<const Row> rows, std::uint64_t small_size, std::uint64_t large_size) {
  std::vector<std::array<std::string, 5>> lines;
  lines.push_back({"work", grouped(small_size), grouped(large_size), "goal", "met?"});
  for (const auto& row : rows) {
    lines.push_back(
        {row.work, shown(row, row.small), shown(row, row.large), row.goal.text, met(row)});
  }
  std::array<std::size_t, 5> widths{};
  for (const auto& line : lines) {
    for (std::size_t column = 0; column < line.size(); ++column) {
      widths[column] = std::max(widths[column], line[column].size());
    }
  }
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto& line = lines[index];
    text += std::format("{:<{}}  {:>{}}  {:>{}}  {:<{}}  {}\n", line[0], widths[0], line[1],
                        widths[1], line[2], widths[2], line[3], widths[3], line[4]);
    if (index == 0) {
      text += std::format(
          "{}\n", std::string(widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + 8, '-'));
    }
  }
  return text;
}

}  // namespace zarno::bench
