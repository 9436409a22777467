/*
 * Holds the table of hold-until options and works out what a choice means. until_choice finds the
 * row for a wire name, and hold_until turns it into a moment through the time functions. hold_bad
 * compares a picked day with the present, and day_warning builds on it, so the warning and the
 * refusal to confirm follow the same test.
 */
#include "src/main_view/overlays/hold.hpp"

#include <algorithm>
#include <format>

#include "platform/src/time.hpp"

namespace zarno::main_view::dialogs {
namespace {

using time::UntilPreset;

// The order is the order on screen. "none" and "day" both lack a preset, so hold_until has to tell
// them apart by wire name.
constexpr UntilChoice kChoices[] = {
    {"none", "No time", "circle-dashed", "content-loading-symbolic", std::nullopt},
    {"today", "Later today", "sunset", "daytime-sunset-symbolic", UntilPreset::today},
    {"tomorrow", "Tomorrow", "sunrise", "daytime-sunrise-symbolic", UntilPreset::tomorrow},
    {"week", "Next week", "calendar", "x-office-calendar-symbolic", UntilPreset::week},
    {"day", "Pick a date", "calendar-days", "x-office-calendar-symbolic", std::nullopt},
};

// The present in the form hold-until times travel in, so that the two compare as texts.
Result<std::string> now_text(const time::Zone& zone) {
  std::int64_t ms = 0;
  // The zone's seconds become milliseconds; a clock value too large for that fails instead of
  // wrapping round.
  if (__builtin_mul_overflow(zone.now(), 1000, &ms)) {
    return fail("time is outside the supported range");
  }
  return platform::time::rfc3339(TRY(platform::time::civil_time(ms)));
}

}  // namespace

// The table has static storage, so the span, and the pointers until_choice returns, stay valid for
// the whole run.
std::span<const UntilChoice> until_choices() { return kChoices; }

const UntilChoice* until_choice(std::string_view wire) {
  const auto found = std::ranges::find(kChoices, wire, &UntilChoice::wire);
  return found == std::end(kChoices) ? nullptr : &*found;
}

bool hold_bad(const time::Zone& zone, std::string_view until, std::string_view day) {
  if (until != "day") return false;
  const auto moment = time::until_day(zone, day);
  if (!moment) return true;
  const auto now = now_text(zone);
  // Both texts have the same layout, largest unit first, so text order is time order. A moment
  // equal to now is already too late, and an unreadable clock also refuses the day.
  return !now || *moment <= *now;
}

Result<std::optional<std::string>> hold_until(const time::Zone& zone, std::string_view until,
                                              std::string_view day) {
  const auto* choice = until_choice(until);
  if (choice == nullptr) return fail("unknown hold-until choice");
  // TRY hands a failure straight to the caller, so a moment returned here is one the time
  // functions accepted.
  if (choice->preset) return TRY(time::until_preset(zone, *choice->preset));
  if (choice->wire == "day") return TRY(time::until_day(zone, day));
  // Only "none" gets this far: a success without a moment, not a failure.
  return std::nullopt;
}

std::string_view day_warning(const time::Zone& zone, std::string_view until, std::string_view day) {
  // An empty field cannot be confirmed either, but it gets no warning, since no date has been
  // given yet.
  if (day.empty() || !hold_bad(zone, until, day)) return {};
  return "That date has gone — pick a later one.";
}

std::string purge_message(std::size_t targets) {
  // Only exactly one takes the singular; 3 gives "these 3 conversations".
  if (targets == 1) return "Delete this conversation forever? This cannot be undone.";
  return std::format("Delete these {} conversations forever? This cannot be undone.", targets);
}

}  // namespace zarno::main_view::dialogs
