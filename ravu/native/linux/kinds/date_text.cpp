/*
 * Turns a date text into a Day in stages: fixed shape, digit runs, then calendar ranges, each
 * relying on the one before.
 */
#include "ravu/native/linux/kinds/date_text.hpp"

namespace ravu::native::kinds {

std::optional<Day> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // At most four digits are read, so the int cannot overflow; a sign or space fails.
  auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int out = 0;
    for (auto c : text.substr(from, count)) {
      if (c < '0' || c > '9') return std::nullopt;
      out = out * 10 + (c - '0');
    }
    return out;
  };
  auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  // The month's range must hold before it indexes kDays.
  if (!year || !month || !day || *year == 0 || *month < 1 || *month > 12 || *day < 1) {
    return std::nullopt;
  }
  // 2000 is leap but 1900 is not, so "1900-02-29" yields none.
  bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
  if (*day > last) return std::nullopt;
  return Day{*year, *month, *day};
}

}  // namespace ravu::native::kinds
