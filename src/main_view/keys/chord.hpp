#pragma once

#include <optional>
#include <string_view>

#include "src/text/palette.hpp"

// The one two-key chord of the main window: "g" and then a letter that names a built-in list.
// Pure; callable from any thread.
namespace zarno::main_view::keys {

// How long a pressed "g" waits for its second key, in milliseconds.
inline constexpr int kChordMilliseconds = 1000;

// Whether the key answers a pending chord: "s", "d", "f", "e" and the digits "1" to "9". A key
// that answers takes the chord, whether or not it names a list.
bool answers_chord(std::string_view key);

// The built-in list that "g" followed by the key opens: Sent, Drafts, All Files or Everything.
const text::Search* chord_list(std::string_view key);

}  // namespace zarno::main_view::keys
