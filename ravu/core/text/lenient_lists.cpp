/*
 * Rewrites Markdown so that a numbered list can start right below a paragraph line. It goes
 * through the source once, copying lines unchanged and putting an empty line before an item where
 * needed. Three pieces of state carry over between lines: whether the last line was blank, whether
 * the current run of lines has held a list item, and the open code fence, if there is one.
 */
#include <cstddef>

#include "platform/src/text.hpp"
#include "ravu/core/text/document.hpp"
#include "ravu/core/text/lines.hpp"

namespace ravu::text {
namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

std::size_t leading_spaces(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && line[count] == ' ') ++count;
  return count;
}

// The number of an ordered list item line ("12. text"), or none.
std::optional<unsigned long> ordered_item(std::string_view line) {
  std::size_t digits = 0;
  // Reads up to ten digits so that a ten-digit number is seen and refused; the nine digits allowed
  // fit in an unsigned long.
  while (digits < line.size() && digits < 10 && line[digits] >= '0' && line[digits] <= '9')
    ++digits;
  if (digits == 0 || digits > 9 || digits + 1 >= line.size()) return std::nullopt;
  if (line[digits] != '.' && line[digits] != ')') return std::nullopt;
  if (!is_blank_char(line[digits + 1])) return std::nullopt;
  // An item without text cannot interrupt a paragraph in CommonMark, so it is not taken for one
  // here.
  if (platform::text::is_blank(line.substr(digits + 2))) return std::nullopt;
  return std::stoul(std::string(line.substr(0, digits)));
}

bool bullet_item(std::string_view line) {
  return line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') &&
         is_blank_char(line[1]);
}

// An open code fence: its character and length.
struct Fence {
  char mark;
  std::size_t length;
};

std::optional<Fence> fence_opening(std::string_view line) {
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  char mark = line[0];
  std::size_t length = line.find_first_not_of(mark);
  if (length == std::string_view::npos) length = line.size();
  if (length < 3) return std::nullopt;
  // A backtick fence may not have backticks in its info string; "```a```" on one line is inline
  // code.
  if (mark == '`' && line.substr(length).find('`') != std::string_view::npos) return std::nullopt;
  return Fence{mark, length};
}

bool closes(const Fence& fence, std::string_view line) {
  std::size_t length = line.find_first_not_of(fence.mark);
  if (length == std::string_view::npos) length = line.size();
  // A fence opened with four marks needs at least four to close, and nothing but blanks may follow
  // them.
  return length >= fence.length && platform::text::is_blank(line.substr(length));
}

}  // namespace

std::string lenient_lists(std::string_view source) {
  std::string out;
  out.reserve(source.size() + 16);
  bool changed = false;
  bool after_blank = true;  // The first non-blank line may start a list.
  bool previous_flag = false;
  std::optional<Fence> fence;
  for (std::string_view whole : source_lines(source)) {
    std::string_view line = whole;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::size_t indent = leading_spaces(line);
    if (fence) {
      if (indent <= 3 && closes(*fence, line.substr(indent))) fence.reset();
      out += whole;
      continue;
    }
    if (platform::text::is_blank(line)) {
      after_blank = true;
      out += whole;
      continue;
    }
    bool may_start = after_blank || previous_flag;
    // Once an item is seen the flag stays set through the lines below it until a blank line, so
    // later items and wrapped item text cause no insertion.
    bool flag = after_blank ? false : previous_flag;
    after_blank = false;
    if (indent <= 3) {
      auto body = line.substr(indent);
      if (auto opened = fence_opening(body)) {
        fence = opened;
      } else if (auto number = ordered_item(body)) {
        flag = true;
        // CommonMark lets only an ordered list starting at 1 interrupt a paragraph. "Steps:\n2.
        // Mix" becomes "Steps:\n\n2. Mix", while "Steps:\n1. Mix" needs no help.
        if (!may_start && *number != 1) {
          out += '\n';
          changed = true;
        }
      } else if (bullet_item(body)) {
        flag = true;
      }
    }
    previous_flag = flag;
    out += whole;
  }
  return changed ? out : std::string(source);
}

}  // namespace ravu::text
