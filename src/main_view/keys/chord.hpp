#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/text/palette.hpp"

// The one two-key chord of the main window: "g" and then a letter that names a built-in list.
// Pure; callable from any thread.
namespace zarno::main_view::keys {

// How long a pressed "g" waits for its second key, in milliseconds.
inline constexpr int kChordMilliseconds = 1000;

// A pending chord: the stamp of its "g", the window system's time of that key when it is known,
// and whether a second has passed since the "g" was handled.
struct Chord {
  std::uint64_t stamp = 0;
  std::optional<std::uint32_t> pressed;
  bool lapsed = false;
};

// Whether a key pressed at `pressed` (the window system's time, when known) comes in time for the
// chord. When both keys carry their times, those decide, so that a main loop that handles them
// late never lapses a chord that was typed in time; otherwise the chord holds until it lapsed.
bool in_time(const Chord& chord, std::optional<std::uint32_t> pressed);

// Whether the key answers a pending chord: "s", "d", "f", "e" and the digits "1" to "9". A key
// that answers takes the chord, whether or not it names a list.
bool answers_chord(std::string_view key);

// The built-in list that "g" followed by the key opens: Sent, Drafts, All Files or Everything.
const text::Search* chord_list(std::string_view key);

}  // namespace zarno::main_view::keys
