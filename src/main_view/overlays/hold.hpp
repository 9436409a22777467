#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "src/engine/time_texts.hpp"

// The hold-until dialog's choices and checks: the five options it offers, whether a choice may be
// confirmed, and the moment it stands for. Pure functions of their arguments and the zone; any
// thread that may call the zone may call them.
namespace zarno::main_view::dialogs {

// One option of the hold-until dialog, in the dialog's order. `wire` is the option's wire name,
// also the key of its row and the name of its glyph.
struct UntilChoice {
  std::string_view wire;
  std::string_view label;
  // The icon font's name and the desktop's symbolic icon name.
  std::string_view icon;
  std::string_view symbolic;
  // The preset the option stands for; none for "No time" and "Pick a date".
  std::optional<time::UntilPreset> preset;
};

// The five options: "none", "today", "tomorrow", "week", "day".
std::span<const UntilChoice> until_choices();

// The option with that wire name, or none.
const UntilChoice* until_choice(std::string_view wire);

// True when the choice cannot be confirmed: "day" with a text that names no day, or whose 09:00
// is not later than now. Every other choice can.
bool hold_bad(const time::Zone& zone, std::string_view until, std::string_view day);

// The hold-until time of a choice as RFC 3339 UTC text with milliseconds: none for "none",
// the preset's moment, or 09:00 on `day` for "day". Fails with the time functions' errors
// ("invalid date", "time is outside the supported range", the zone's own text) and with
// "unknown hold-until choice" for a wire name the dialog does not offer.
Result<std::optional<std::string>> hold_until(const time::Zone& zone, std::string_view until,
                                              std::string_view day);

// The warning under the date field: shown for a date given that cannot be confirmed.
std::string_view day_warning(const time::Zone& zone, std::string_view until, std::string_view day);

// The question of the delete-forever confirmation for that many conversations.
std::string purge_message(std::size_t targets);

}  // namespace zarno::main_view::dialogs
