#pragma once

#include <optional>
#include <string_view>

#include "platform/src/json/value.hpp"

// Reading a batch's text. A long list arrives as thousands of "insert" operations whose rows are
// most of the text; reading them all into values and writing each back into the text its list
// keeps would hold the main loop for as long as the rows take to read. So the reader leaves the
// row of each insert as the text it came in, and the list reads a row only when it shows it.
// Pure functions; the host calls them on the main thread.
namespace ravu::native::nodes {

// Reads a batch: every part of it as `platform::json::parse` reads it, except that the "row" of an
// operation whose "op" is "insert" and whose row is an object is kept as its text, under a member
// that no batch can name (see `insert_row_text`). None when the text is not one JSON object, kept
// rows included: a row is checked as the JSON reader reads it, only not built.
std::optional<platform::json::Value> read_batch(std::string_view text);

// The text of the row an insert operation carries when the batch reader kept it unread.
std::optional<std::string_view> insert_row_text(const platform::json::Object& op);

// The row an insert operation carries, read from its kept text or as the operation holds it; none
// when it has no row that reads as JSON.
std::optional<platform::json::Value> insert_row(const platform::json::Object& op);

// The text of the value of the first member `name` of the object written in `object` (compact or
// not), without reading the rest of it; none when it has no such member or is not an object. Member
// names are compared as they are written.
std::optional<std::string_view> member_text(std::string_view object, std::string_view name);

}  // namespace ravu::native::nodes
