/*
 * Turns stored drafts into list rows, keeping those that match the narrowing words. `draft_rows`
 * prepares the words once, tests each draft with `matches` and builds its row with `draft_row`,
 * which takes the names from the To field and the date from `stamp_seconds`. A stamp is read piece
 * by piece through `triple` and `integer`, and one unreadable piece makes the whole stamp none.
 * Such a draft still gets its row, only without a date.
 */
#include "src/text/draft_rows.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "model/src/snippet.hpp"
#include "platform/src/text.hpp"
#include "platform/src/time.hpp"
#include "src/text/addresses.hpp"

namespace zarno::text {
namespace {

// The whole text has to be one number: `from_chars` stops at the first character it cannot use, so
// "45x" is refused by the check of `end`. A leading "-" is read, a leading "+" is not.
std::optional<std::int64_t> integer(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Three integers joined by `separator`, as "2024-05-01" or "12:30:45".
std::optional<std::array<std::int64_t, 3>> triple(std::string_view text, char separator) {
  std::array<std::int64_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The last part takes all the text that is left, so in "12:30:45:10" it is "45:10", which
    // `integer` refuses.
    auto cut = i + 1 < parts.size() ? text.find(separator) : text.size();
    if (cut == std::string_view::npos) return std::nullopt;
    auto part = integer(text.substr(0, cut));
    if (!part) return std::nullopt;
    parts[i] = *part;
    // After the last part `cut` is the size of the text, and `remove_prefix` must not go beyond
    // it.
    text.remove_prefix(std::min(cut + 1, text.size()));
  }
  return parts;
}

// The needle has to arrive lower-cased, since only the draft's text is lowered here. An empty
// needle keeps every draft.
bool matches(const server::bucket::Draft& draft, std::string_view needle) {
  if (needle.empty()) return true;
  auto haystack = platform::text::to_lower(draft.subject + " " + draft.to + " " + draft.from + " " +
                                           draft.body_text.value_or(""));
  return haystack.contains(needle);
}

// The recipients of a To field as a row names them: each by its name, else its address.
std::vector<std::string> recipient_names(std::string_view to) {
  std::vector<std::string> names;
  for (auto& [name, address] : mailboxes(to)) {
    names.push_back(name.empty() ? std::move(address) : std::move(name));
  }
  return names;
}

model::ViewMessage draft_row(const server::bucket::Draft& draft) {
  const auto names = recipient_names(draft.to);
  std::string named;
  for (const auto& name : names) named += (named.empty() ? "" : ", ") + name;
  return {
      .message_id = draft.id,
      .subject = draft.subject.empty() ? "(no subject)" : draft.subject,
      .from = draft.from,
      .from_name = "To " + (named.empty() ? std::string("—") : named),
      .date = stamp_seconds(draft.updated_at),
      // One line, as every other row's: the body's line breaks would draw as marks in it.
      .snippet = model::clean_snippet(draft.body_text).value_or(""),
      .has_attachment = !draft.attachments.empty(),
      .account = "",
      .count = 1,
      .recipient = names.empty() ? std::nullopt : std::optional(names.front()),
  };
}

}  // namespace

std::optional<std::int64_t> stamp_seconds(std::string_view stamp) {
  auto t = stamp.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  auto date = triple(stamp.substr(0, t), '-');
  auto time = stamp.substr(t + 1);
  std::int64_t zone = 0;
  if (time.ends_with('Z')) {
    time.remove_suffix(1);
  } else {
    // Only the part after the "T" is searched, so the hyphens of the date are never taken for the
    // sign of the zone.
    auto sign = time.find_last_of("+-");
    if (sign == std::string_view::npos) return std::nullopt;
    auto zone_part = time.substr(sign + 1);
    auto colon = zone_part.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto hours = integer(zone_part.substr(0, colon));
    auto minutes = integer(zone_part.substr(colon + 1));
    if (!hours || !minutes) return std::nullopt;
    // "+02:00" gives 7200 and "-05:30" gives -19800. The sum below subtracts the zone, because a
    // clock ahead of UTC shows a later time.
    zone = (*hours * 3600 + *minutes * 60) * (time[sign] == '+' ? 1 : -1);
    time = time.substr(0, sign);
  }
  auto dot = time.find('.');
  std::int64_t milliseconds = 0;
  if (dot != std::string_view::npos) {
    std::string fraction(time.substr(dot + 1, 3));
    // Padding makes ".6" count as 600 milliseconds and not 6; digits after the third are dropped.
    fraction.resize(3, '0');
    auto parsed = integer(fraction);
    if (!parsed) return std::nullopt;
    milliseconds = *parsed;
    time = time.substr(0, dot);
  }
  auto clock = triple(time, ':');
  if (!date || !clock) return std::nullopt;
  auto days = platform::time::days_since_epoch({static_cast<std::int32_t>((*date)[0]),
                                                static_cast<unsigned>((*date)[1]),
                                                static_cast<unsigned>((*date)[2])});
  auto ms = days * 86'400'000 + ((*clock)[0] * 3600 + (*clock)[1] * 60 + (*clock)[2]) * 1000 +
            milliseconds - zone * 1000;
  // Half a second is added before the integer division: 45.600 seconds become 46, and 45.499
  // become 45.
  return (ms + 500) / 1000;
}

std::vector<DraftRow> draft_rows(const std::vector<server::bucket::Draft>& drafts,
                                 std::string_view within) {
  auto needle = platform::text::to_lower(platform::text::trim(within));
  std::vector<DraftRow> rows;
  for (const auto& draft : drafts) {
    if (matches(draft, needle)) rows.push_back({draft_row(draft), draft});
  }
  return rows;
}

}  // namespace zarno::text
