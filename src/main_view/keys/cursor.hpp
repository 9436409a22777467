#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/main_view/list/shown.hpp"

// How the keyboard cursor sits on and steps through the rows shown. Pure; any thread.
namespace zarno::main_view::keys {

// The row the keys act on: the aimed row when it is shown, else the first row shown, else none.
std::optional<std::string> cursor_row(const Shown& shown, const std::optional<std::string>& aimed);

// The position `delta` rows away from the cursor, held at the first and the last row (the
// cursor never wraps); none when no row is shown. The cursor's row is found by the rows' index,
// the first of a repeated id, so that a step walks no row.
std::optional<std::size_t> stepped(const Shown& shown, const std::optional<std::string>& aimed,
                                   std::int64_t delta);

// The lit entry after a step through `entries` entries: the first when none is lit, else the lit
// one moved by `delta` and held within the list; none for an empty list.
std::optional<std::size_t> stepped_entry(std::size_t entries, std::optional<std::size_t> lit,
                                         std::int64_t delta);

// The number of a digit key's payload: an optional "+" and decimal digits, nothing else; none
// for an empty text, a lone sign, another character or an overflow.
std::optional<std::uint64_t> key_number(std::string_view text);

}  // namespace zarno::main_view::keys
