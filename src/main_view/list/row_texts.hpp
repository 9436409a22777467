#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/list_rows.hpp"
#include "src/engine/time_texts.hpp"
#include "src/main_view/records.hpp"

// The small texts of a list row: the colour of a sender's face, the date texts and the "until"
// text of a held thread. Callable from any thread that may call the zone.
namespace zarno::main_view::stream {

// The colour name of a sender's face ("coral", "green", "blue", "amber", "sky"), the same for a
// name in any letter case; "coral" for no name.
std::string_view face_color(std::optional<std::string_view> name);

// A formatter of short date texts, such as `time::when`.
using ShortDate = Result<std::string> (*)(const time::Zone&, std::int64_t, time::Clock);

// The short and the full text of a row's date.
struct DateTexts {
  std::string short_text;
  std::string full;

  bool operator==(const DateTexts&) const = default;
};

// Both texts of a date in Unix seconds; two empty texts without a date, or when either cannot be
// formatted (which is written to standard error).
DateTexts dates(const time::Zone& zone, std::optional<std::int64_t> date, time::Clock clock,
                ShortDate format = time::when);

// "until " and the long local date of an RFC 3339 time; empty without a time, or when it does not
// parse or cannot be shown (which is written to standard error).
std::string until(const time::Zone& zone, std::optional<std::string_view> rfc3339,
                  time::Clock clock);

// The faces of up to three distinct senders of the rows, in row order: each keyed by the sender's
// address (or name when it has none), with one initial and the colour of the key.
std::vector<Face> screener_faces(const std::vector<model::ViewMessage>& rows);

}  // namespace zarno::main_view::stream
