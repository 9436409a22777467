#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "platform/src/error.hpp"

namespace platform::json {

// A JSON value. Objects keep their keys in insertion order, and integers (signed and unsigned)
// stay apart from floating-point numbers. A value is a plain value: copied whole, owned by its
// holder, used by one thread at a time.
using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;
using String = boost::json::string;

// What kind of failure a JSON error is: the text is not JSON (`syntax`), or the JSON does not have
// the shape that the reader wanted (`shape`). Every error of this library carries one.
enum class Fault { syntax, shape };

// The deepest nesting of arrays and objects that `parse` accepts.
inline constexpr std::size_t max_depth = 128;

// Reads one JSON document, with white space allowed around it. A key given twice in one object
// keeps its first place and its last value. A syntax error's text names the fault and ends with
// " at line L column C", for example "EOF while parsing a value at line 1 column 0" for an empty
// text; nesting deeper than `max_depth` fails with "recursion limit exceeded".
Result<Value> parse(std::string_view text);

// As `parse`, but a key given twice in one object keeps its first value as well as its place.
Result<Value> parse_keeping_first(std::string_view text);

// The offset just after the one value that begins at `at` in the text (white space before it
// allowed), read as `parse` reads a value but not built, so that a caller can keep a part of a
// document as its text and still know it is well formed; none when no well-formed value begins
// there, or it nests deeper than `max_depth`. What follows the value is not looked at.
std::optional<std::size_t> value_end(std::string_view text, std::size_t at = 0);

// The compact text of a value: no white space, keys in their order, strings with only the
// escapes JSON requires, text outside ASCII as UTF-8. A floating-point number always shows a
// decimal point or an exponent ("1.0", "1.0e+300", "1.0e-05"), the same text that SQLite's json()
// and json_array() write for the same numbers.
std::string write(const Value& value);

// The same text indented by two blanks, one member or element per line.
std::string write_pretty(const Value& value);

// Takes the key out of the object and closes the gap, so that the keys after it keep their order.
// Says whether the key was there.
bool erase(Object& object, std::string_view key);

// The words that error texts use for a value found in the wrong place: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence" or "map".
std::string describe(const Value& value);

}  // namespace platform::json
