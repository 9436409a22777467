#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text kind's pure parts: the elapsed-time readout and the search-term highlighting. Any
// thread.
namespace ravu::native::kinds {

// The elapsed time for `micros` microseconds: "42s", "1m 05s", "2h 07m"; "0s" before the start.
std::string elapsed_text(std::int64_t micros);
// The template with every "{elapsed}" replaced by the elapsed text.
std::string fill_elapsed(std::string_view text, std::int64_t micros);
// Milliseconds until just after the next whole second of elapsed time.
unsigned next_elapsed_tick(std::int64_t micros);

// The byte ranges of the text that the terms mark, scanning from the start: at each place the
// first term that matches (ignoring case) wins, and the scan goes on after it.
struct Range {
  std::size_t start = 0, end = 0;
};
std::vector<Range> highlight_ranges(std::string_view text, const std::vector<std::string>& terms);

}  // namespace ravu::native::kinds
