/*
 * Converts between instants in milliseconds, calendar readings and their texts. Day arithmetic
 * goes through std::chrono, and the time of day is split off and put back with plain integer
 * division. Output runs from format through convert for each conversion, and rfc3339 is built on
 * the same path. The parsers work on a view that digits and take shorten from the front, and they
 * succeed only when nothing is left over.
 */
#include "platform/src/time.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <format>

namespace platform::time {
namespace {

namespace chrono = std::chrono;

constexpr std::int64_t kMsPerDay = 86'400'000;

// Sunday comes first because weekday() indexes this table from 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

std::unexpected<Error> out_of_range() {
  return fail(TimeError::out_of_range, "time is outside the supported range");
}

chrono::year_month_day ymd(const Date& date) {
  return {chrono::year(date.year), chrono::month(date.month), chrono::day(date.day)};
}

// Division rounded down, where the built-in one rounds toward zero. For -1 and 86400000 the
// quotient is 0 with a remainder of -1, so 1 is taken off and the result is -1, the day before the
// epoch.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The text of one conversion; a number may be written without its padding.
struct Field {
  std::string text;
  bool numeric = false;
};

std::string offset_text(std::int32_t offset, bool colon) {
  const char sign = offset < 0 ? '-' : '+';
  // Widened before the sign is flipped, since the lowest 32-bit value has no positive counterpart.
  // The sign is written separately, so that -1800 gives "-00:30" although its hours are 0.
  const std::int64_t magnitude = offset < 0 ? -std::int64_t{offset} : offset;
  const std::int64_t hours = magnitude / 3600;
  const std::int64_t minutes = magnitude / 60 % 60;
  return colon ? std::format("{}{:02}:{:02}", sign, hours, minutes)
               : std::format("{}{:02}{:02}", sign, hours, minutes);
}

// The text of one conversion, or nothing when the letter names none.
std::optional<Field> convert(char letter, const CivilTime& time) {
  const Date& date = time.date;
  // Names and day counts need a real date; a reading made by hand may not hold one.
  if (!valid(date) && std::string_view("jaAbhB").contains(letter)) return Field{"?"};
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const unsigned hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
  auto number = [](unsigned value, int width) {
    return Field{std::format("{:0{}}", value, width), true};
  };
  switch (letter) {
    case 'Y': return Field{std::format("{:04}", date.year)};
    case 'y': return number(static_cast<unsigned>(date.year % 100), 2);
    case 'm': return number(date.month, 2);
    case 'd': return number(date.day, 2);
    // Padded with a space instead of a zero, yet still numeric, so "%-e" strips it too.
    case 'e': return Field{std::format("{:2}", date.day), true};
    case 'j': return number(day_of_year(date), 3);
    case 'H': return number(time.hour, 2);
    case 'I': return number(hour12, 2);
    case 'M': return number(time.minute, 2);
    case 'S': return number(time.second, 2);
    case 'p': return Field{time.hour < 12 ? "AM" : "PM"};
    case 'P': return Field{time.hour < 12 ? "am" : "pm"};
    case 'a': return Field{std::string(kWeekdays[weekday(date)].substr(0, 3))};
    case 'A': return Field{std::string(kWeekdays[weekday(date)])};
    case 'b':
    case 'h': return Field{std::string(kMonths[date.month - 1].substr(0, 3))};
    case 'B': return Field{std::string(kMonths[date.month - 1])};
    case 'z': return Field{offset_text(time.offset, false)};
    case 'Z': return Field{time.offset == 0 ? "UTC" : offset_text(time.offset, true)};
    // The composite conversions call format again with patterns of plain numbers, so the recursion
    // goes one level deep.
    case 'F': return Field{format("%Y-%m-%d", time)};
    case 'T': return Field{format("%H:%M:%S", time)};
    case 'R': return Field{format("%H:%M", time)};
    case 'n': return Field{"\n"};
    case 't': return Field{"\t"};
    case '%': return Field{"%"};
    default: return std::nullopt;
  }
}

// Reads exactly `width` decimal digits from the front of the text.
std::optional<unsigned> digits(std::string_view& text, std::size_t width) {
  if (text.size() < width) return std::nullopt;
  unsigned value = 0;
  for (char c : text.substr(0, width)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  text.remove_prefix(width);
  return value;
}

bool take(std::string_view& text, std::string_view accepted) {
  if (text.empty() || !accepted.contains(text.front())) return false;
  text.remove_prefix(1);
  return true;
}

// May leave the view partly consumed when it fails, so a caller has to give up then and not try
// another form on the same view.
std::optional<Date> read_date(std::string_view& text) {
  const auto year = digits(text, 4);
  if (!year || !take(text, "-")) return std::nullopt;
  const auto month = digits(text, 2);
  if (!month || !take(text, "-")) return std::nullopt;
  const auto day = digits(text, 2);
  if (!day) return std::nullopt;
  const Date date{static_cast<std::int32_t>(*year), *month, *day};
  // Refuses well-formed texts that name no day, such as 2025-02-30 or the year 0000.
  if (!valid(date)) return std::nullopt;
  return date;
}

}  // namespace

// The year is tested as a plain integer first, because chrono::year holds only a narrow range.
bool valid(const Date& date) { return date.year >= 1 && date.year <= 9999 && ymd(date).ok(); }

std::int64_t days_since_epoch(const Date& date) {
  return chrono::sys_days(ymd(date)).time_since_epoch().count();
}

Result<Date> date_from_days(std::int64_t days) {
  static const std::int64_t first = days_since_epoch({1, 1, 1});
  static const std::int64_t last = days_since_epoch({9999, 12, 31});
  // Checked before the conversion, so chrono only sees day counts whose year it can represent.
  if (days < first || days > last) return out_of_range();
  const chrono::year_month_day date{chrono::sys_days(chrono::days(days))};
  return Date{static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
              static_cast<unsigned>(date.day())};
}

unsigned weekday(const Date& date) {
  return chrono::weekday(chrono::sys_days(ymd(date))).c_encoding();
}

unsigned day_of_year(const Date& date) {
  // For 2025-03-01 the difference is 31 + 28 = 59, and adding 1 makes it day 60.
  return static_cast<unsigned>(days_since_epoch(date) - days_since_epoch({date.year, 1, 1}) + 1);
}

Result<CivilTime> civil_time(std::int64_t unix_ms, std::int32_t offset) {
  std::int64_t local = 0;
  // The offset is widened before it is multiplied, and a sum that does not fit 64 bits is reported
  // as out of range.
  if (__builtin_add_overflow(unix_ms, std::int64_t{offset} * 1000, &local)) return out_of_range();
  // Rounding down keeps the time of day from going negative. At offset 0, -1 ms is day -1 with
  // 86399999 ms left, which reads 1969-12-31 23:59:59.999.
  const std::int64_t days = floor_div(local, kMsPerDay);
  const auto of_day = static_cast<unsigned>(local - days * kMsPerDay);
  return CivilTime{.date = TRY(date_from_days(days)),
                   .hour = of_day / 3'600'000,
                   .minute = of_day / 60'000 % 60,
                   .second = of_day / 1000 % 60,
                   .millisecond = of_day % 1000,
                   .offset = offset};
}

Result<std::int64_t> unix_ms(const CivilTime& time) {
  // A second of 60 is refused, so leap seconds cannot be expressed.
  if (!valid(time.date) || time.hour > 23 || time.minute > 59 || time.second > 59 ||
      time.millisecond > 999) {
    return fail(TimeError::invalid, "invalid date");
  }
  const std::int64_t of_day =
      ((std::int64_t{time.hour} * 60 + time.minute) * 60 + time.second) * 1000 + time.millisecond;
  // Local time minus the offset gives UTC: 1970-01-01 02:00 at offset 7200 is 7200000 - 7200000 =
  // 0.
  return days_since_epoch(time.date) * kMsPerDay + of_day - std::int64_t{time.offset} * 1000;
}

std::string format(std::string_view pattern, const CivilTime& time) {
  std::string out;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    // A lone "%" at the very end is copied like ordinary text.
    if (pattern[at] != '%' || at + 1 == pattern.size()) {
      out.push_back(pattern[at]);
      continue;
    }
    std::size_t letter = at + 1;
    const bool unpadded = pattern[letter] == '-';
    const bool colon = pattern[letter] == ':';
    // Steps over the flag only if a letter follows. A pattern ending in "%-" looks up "-" itself,
    // finds no conversion and is copied whole.
    if ((unpadded || colon) && letter + 1 < pattern.size()) ++letter;
    auto field = convert(pattern[letter], time);
    // The colon flag has a meaning for "z" alone, so "%:d" is copied as written even though "%d"
    // exists.
    if (!field || (colon && pattern[letter] != 'z')) {
      out.append(pattern.substr(at, letter - at + 1));
    } else if (colon) {
      out += offset_text(time.offset, true);
    } else if (unpadded && field->numeric) {
      // "05" becomes "5". A field of zeros has no other digit to find, so "00" becomes a single
      // "0" and not an empty text.
      const auto digit = field->text.find_first_not_of(" 0");
      out += digit == std::string::npos ? "0" : field->text.substr(digit);
    } else {
      out += field->text;
    }
    at = letter;
  }
  return out;
}

Result<Date> parse_date(std::string_view text) {
  const auto date = read_date(text);
  // Characters after the day make the text invalid, even blanks.
  if (!date || !text.empty()) return fail(TimeError::invalid, "invalid date");
  return *date;
}

std::string rfc3339(const CivilTime& time) {
  return std::format("{}T{}.{:03}{}", format("%F", time), format("%T", time), time.millisecond,
                     time.offset == 0 ? "Z" : offset_text(time.offset, true));
}

Result<CivilTime> parse_rfc3339(std::string_view text) {
  auto invalid = [] { return fail(TimeError::invalid, "invalid RFC 3339 date-time"); };
  CivilTime time;
  const auto date = read_date(text);
  if (!date || !take(text, "Tt")) return invalid();
  time.date = *date;
  const auto hour = digits(text, 2);
  if (!hour || !take(text, ":")) return invalid();
  const auto minute = digits(text, 2);
  if (!minute || !take(text, ":")) return invalid();
  const auto second = digits(text, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return invalid();
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second;
  if (take(text, ".")) {
    std::size_t count = 0;
    for (; count < text.size() && text[count] >= '0' && text[count] <= '9'; ++count) {
      // Digits after the third are read but dropped, so the value is cut and not rounded: ".1239"
      // gives 123.
      if (count < 3) time.millisecond = time.millisecond * 10 + (text[count] - '0');
    }
    if (count == 0) return invalid();
    // Scales short fractions up to milliseconds: ".5" reads as 5 and is multiplied twice, to 500.
    for (std::size_t i = count; i < 3; ++i) time.millisecond *= 10;
    text.remove_prefix(count);
  }
  if (!take(text, "Zz")) {
    // The sign has to be noted before take removes it from the view.
    const bool negative = !text.empty() && text.front() == '-';
    if (!take(text, "+-")) return invalid();
    const auto hours = digits(text, 2);
    if (!hours || !take(text, ":")) return invalid();
    const auto minutes = digits(text, 2);
    if (!minutes || *hours > 23 || *minutes > 59) return invalid();
    const auto magnitude = static_cast<std::int32_t>(*hours * 3600 + *minutes * 60);
    // "-00:00" ends up as offset 0, the same as "Z".
    time.offset = negative ? -magnitude : magnitude;
  }
  if (!text.empty()) return invalid();
  return time;
}

}  // namespace platform::time
