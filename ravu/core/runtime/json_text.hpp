#pragma once

#include <string>
#include <string_view>

#include "platform/src/json/value.hpp"

// The JSON and script text that the framework sends to pages, written byte for byte as the page
// bridge expects it. Each function appends to the caller's buffer, adds no white space and cannot
// fail. Pure; any thread may call them.
namespace ravu::json_text {

// The compact text of a value, keys in their order. A whole float is written without a fraction,
// every finite float in positional notation without an exponent, and a float that is not finite
// as null.
void write_value(std::string& out, const json::Value& value);

// The text as a JSON string literal, quotes included. Besides what JSON requires it escapes "/"
// and the line and paragraph separators, so that the literal is safe inside a script.
void write_string(std::string& out, std::string_view text);

// Whether a line feed, a carriage return and a tab are written as \n, \r and \t, or as \u000a,
// \u000d and \u0009 like every other control character.
enum class ShortEscapes : bool { no, yes };

// What `write_string` writes between the quotes, with the control characters as asked. The native
// host escapes its hand-built payloads with it.
void write_string_body(std::string& out, std::string_view text, ShortEscapes short_escapes);

// The text escaped for the inside of a single-quoted script string, without the quotes.
void write_js_escaped(std::string& out, std::string_view text);

// The compact text of a value as a new string.
std::string to_text(const json::Value& value);

}  // namespace ravu::json_text
