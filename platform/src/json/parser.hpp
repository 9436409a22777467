#pragma once

// The JSON text reader behind `parse` and the record reader. Included only by this folder's .cpp
// files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

namespace platform::json::detail {

// A step from a value to one inside it: an object's key or an array's index.
using Step = std::variant<std::string_view, std::size_t>;

// The written form of a path: "threads[2].subject"; "" for the value itself.
std::string path_text(const std::vector<Step>& steps);

// A key that a text gives twice in one object, with the path of that object and the place of the
// second key.
struct Duplicate {
  std::string object_path;
  std::string key;
  std::size_t end;  // the offset just after the repeated key
};

struct Parsed {
  Value value;
  std::vector<Duplicate> duplicates;
};

// Which value a key given twice keeps; either way it keeps its first place.
enum class Repeated { keep_last, keep_first };

// Parses the text; repeated keys keep their first place and the value chosen, and are listed.
Result<Parsed> parse_noting_duplicates(std::string_view text,
                                       Repeated repeated = Repeated::keep_last);

// " at line L column C" for the byte before `end` (column 0 when `end` starts a line).
std::string position_suffix(std::string_view text, std::size_t end);

// The offset just after the value that the steps lead to, in a text that parses. Where a key is
// given twice, the last one is followed, as parsing keeps the last value.
std::size_t end_of(std::string_view text, const std::vector<Step>& steps);

// See `value_end`.
std::optional<std::size_t> checked_end(std::string_view text, std::size_t at);

// The text of a floating-point number, as `write` puts it.
void write_number(double number, std::string& out);

}  // namespace platform::json::detail
