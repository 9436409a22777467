#pragma once

#include <optional>
#include <string_view>

#include "platform/src/json/value.hpp"

// The design documents of the last design operation, as the styling code reads them, and readers
// that follow a chain of members through them, any link of which may be missing. The host core
// keeps the documents and replaces each one whole; what these functions return is borrowed and
// stays valid until the next replacement. Main thread only.
namespace ravu::native::style {

namespace json = platform::json;

// Metric values ("values") and "scale"; null before any design operation.
const json::Value* metrics_document();
// The "light" and "dark" accent colours; null unless a native design with an accent is in force.
const json::Value* accent_document();
// "scheme", the "light" and "dark" palettes and "style"; null unless a custom design is in force.
const json::Value* appearance_document();

// The member of an object value by name; null when the value is null, not an object or lacks it.
const json::Value* member(const json::Value* value, std::string_view name);
// The member when it is an object, else null.
const json::Value* object_member(const json::Value* value, std::string_view name);
// The member when it is an array, else null.
const json::Array* array_member(const json::Value* value, std::string_view name);
// The value as a number (integer or floating point); none for anything else.
std::optional<double> number(const json::Value* value);
// The member's number, or the default when it is absent or not a number.
double number_or(const json::Value* value, std::string_view name, double fallback);
// The member's text when it is a string.
std::optional<std::string_view> string_member(const json::Value* value, std::string_view name);
// The member's value when it is a boolean, else the default.
bool bool_member(const json::Value* value, std::string_view name, bool fallback);

// The metrics scale: the metrics document's "scale", else 1.
double metrics_scale();

}  // namespace ravu::native::style
