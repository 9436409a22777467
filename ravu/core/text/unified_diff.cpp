/*
 * Turns unified diff text into a Document in one pass, giving each source line a kind and, inside
 * a hunk, its old and new line numbers. A hunk header loads the counters, and each body line then
 * uses them up. Those counters decide how a line is read: the same text can be a change inside a
 * hunk and a file header outside one. Counts that disagree with the body fail the whole parse with
 * a 1-based line number.
 */
#include <charconv>
#include <format>
#include <vector>

#include "ravu/core/text/document.hpp"
#include "ravu/core/text/lines.hpp"

namespace ravu::text {
namespace {

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  // One plus is dropped here because from_chars takes none, so "+5" gives 5 but "++5" gives
  // nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t number = 0;
  if (text.empty()) return std::nullopt;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Overflow and trailing characters both give no number, so "3x" is refused rather than read as
  // 3.
  if (fault != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return number;
}

auto failure(std::size_t line) {
  return fail(std::format("invalid unified diff at line {}", line));
}

// The counters of the hunk being read: the next line numbers and the lines still expected.
struct Hunk {
  std::uint64_t old_next = 0;
  std::uint64_t new_next = 0;
  std::uint64_t old_left = 0;
  std::uint64_t new_left = 0;
  bool expecting() const { return old_left > 0 || new_left > 0; }
};

// A hunk header: "@@ -a,b +c,d @@" with anything after the second "@@".
std::optional<Hunk> hunk_header(std::string_view line) {
  std::vector<std::string_view> first;
  std::size_t at = 0;
  // Stopping at four words leaves any text after the second "@@" unread, but it must be set off by
  // a blank: "@@foo" is refused below.
  while (first.size() < 4) {
    at = line.find_first_not_of(" \t\r\n\v\f", at);
    if (at == std::string_view::npos) break;
    auto end = line.find_first_of(" \t\r\n\v\f", at);
    first.push_back(line.substr(at, end - at));
    at = end;
  }
  if (first.size() < 4 || first[0] != "@@" || first[3] != "@@") return std::nullopt;
  if (!first[1].starts_with('-') || !first[2].starts_with('+')) return std::nullopt;
  auto old_range = hunk_range(first[1].substr(1));
  auto new_range = hunk_range(first[2].substr(1));
  if (!old_range || !new_range) return std::nullopt;
  return Hunk{.old_next = old_range->first,
              .new_next = new_range->first,
              .old_left = old_range->second,
              .new_left = new_range->second};
}

bool is_file_header(std::string_view line) {
  return line.starts_with("diff ") || line.starts_with("--- ") || line.starts_with("+++ ") ||
         line.starts_with("index ") || line.starts_with("\\ No newline at end of file");
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> hunk_range(std::string_view range) {
  auto comma = range.find(',');
  std::string_view start = range.substr(0, comma);
  // A missing count means one line: "7" gives {7, 1} and "7,3" gives {7, 3}, while "7," has an
  // empty count and gives nothing.
  std::string_view count = comma == std::string_view::npos ? "1" : range.substr(comma + 1);
  auto first = unsigned_decimal(start);
  auto second = unsigned_decimal(count);
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

Result<Document> unified_diff(std::string_view source) {
  Document document;
  Hunk hunk;
  bool seen_hunk = false;
  bool file_header = false;
  std::size_t number = 0;
  for (std::string_view line : source_lines(source)) {
    ++number;
    Line record{.kind = "header"};
    // This test comes first so that, while lines are due, "--- x" is a removed line and not a file
    // header. Backslash lines skip it and use up no count.
    if (hunk.expecting() && !line.starts_with('\\')) {
      char first = line.empty() ? '\0' : line.front();
      if (first == ' ' && hunk.old_left > 0 && hunk.new_left > 0) {
        // After "@@ -3,2 +3,3 @@", a context, an added and a context line are numbered 3/3, -/4
        // and 4/5, leaving both counts at zero.
        record = {.old_number = hunk.old_next++, .new_number = hunk.new_next++, .kind = "context"};
        --hunk.old_left;
        --hunk.new_left;
      } else if (first == '+' && hunk.new_left > 0) {
        record = {.new_number = hunk.new_next++, .kind = "add"};
        --hunk.new_left;
      } else if (first == '-' && hunk.old_left > 0) {
        record = {.old_number = hunk.old_next++, .kind = "remove"};
        --hunk.old_left;
      } else {
        return failure(number);
      }
    } else if (!hunk.expecting() && line.starts_with("@@")) {
      auto header = hunk_header(line);
      if (!header) return failure(number);
      hunk = *header;
      seen_hunk = true;
      record.kind = "hunk";
    } else if (is_file_header(line)) {
      file_header = true;
    } else if (seen_hunk && !hunk.expecting() &&
               (line.starts_with(' ') || line.starts_with('+') || line.starts_with('-'))) {
      return failure(number);
    } else if (!file_header && line.starts_with('+')) {
      record.kind = "add";
    } else if (!file_header && line.starts_with('-')) {
      record.kind = "remove";
    }
    record.start = document.append(line);
    record.end = document.length();
    if (record.kind == "add" || record.kind == "remove" || record.kind == "hunk")
      document.close_span(record.start, std::format("diff.{}", record.kind));
    document.add_line(record);
  }
  // Input that ends inside a hunk is reported at the line after the last.
  if (hunk.expecting()) return failure(number + 1);
  document.add_span({.start = 0, .end = document.length(), .style = "code"});
  return document;
}

}  // namespace ravu::text
