#pragma once

#include <optional>
#include <string_view>

// The day texts of the date field, "YYYY-MM-DD". Pure; any thread.
namespace ravu::native::kinds {

struct Day {
  int year = 0, month = 0, day = 0;
};

// The day a text names: exactly ten characters, dashes after the year and the month, ASCII
// digits elsewhere, and a real calendar day of a year from 1 on; none otherwise.
std::optional<Day> parse_date(std::string_view text);

}  // namespace ravu::native::kinds
