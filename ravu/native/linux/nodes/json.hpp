#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/json/value.hpp"

// The small JSON vocabulary of the native host, over the platform's JSON values: lookups that never
// fail, the whole numbers of the node protocol, in-place prop edits, exact equality, and the texts
// the host writes by hand. Pure; any thread, though the host calls them on the GTK main thread.
// Every text the host is given is read with `json::parse_keeping_first`: a member given twice in
// one object counts once, with its first value.
namespace ravu::native::nodes {

namespace json = platform::json;

// The member of an object, or null when the value is not an object or has no such member.
const json::Value* member(const json::Value& object, std::string_view name);
const json::Value* member(const json::Object& object, std::string_view name);

// A member's text when it is a string; none otherwise. The view lives as long as the object.
std::optional<std::string_view> get_string(const json::Object& object, std::string_view name);
// A member's value when it is a bool, else the fallback.
bool get_bool(const json::Object& object, std::string_view name, bool fallback);
// A member's value when it is a number (integer or not), else the fallback.
double get_number(const json::Object& object, std::string_view name, double fallback);

// The value of a JSON number, whichever form it was read in; none for anything else.
std::optional<double> number_of(const json::Value& value);
// A JSON number that is a whole value from 0 to 4,294,967,295; none for anything else.
std::optional<std::uint32_t> as_u32(const json::Value* value);
// A JSON number that is a whole value from 0 to 2^53 - 1 (batch numbers, generations and echo
// sequences); none for anything else.
std::optional<std::uint64_t> as_whole(const json::Value* value);

// Puts a copy of the value under the name: in place when the name is there, else at the end.
void set_prop(json::Object& props, std::string_view name, const json::Value& value);

// Exact equality: same kinds, numbers by their bits, containers member by member in order.
bool same(const json::Value& a, const json::Value& b);

// The text quoted and escaped as a JSON string.
std::string quoted_json(std::string_view text);
// The number as an echo carries it: 17 significant digits, a point as decimal separator.
std::string number_text(double number);

}  // namespace ravu::native::nodes
