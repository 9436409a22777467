#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/src/list_rows.hpp"
#include "server/src/bucket/drafts.hpp"

// The drafts list of the main window as list rows. Pure functions, callable from any thread.
namespace zarno::text {

// A stored draft and the list row that shows it.
struct DraftRow {
  model::ViewMessage row;
  server::bucket::Draft draft;

  bool operator==(const DraftRow&) const = default;
};

// One row per draft, in the drafts' order, keeping only those whose subject, recipients, sender
// or plain text contain the narrowing words (trimmed, in any letter case). The row is named for
// its recipients, each by its name or else its address ("To Ann Lee, bo@example.org"), has the
// first of them as its `recipient`, dated when the
// draft was last saved, shows the first 200 characters of the plain text and is marked as having
// files when the draft holds any.
std::vector<DraftRow> draft_rows(const std::vector<server::bucket::Draft>& drafts,
                                 std::string_view within);

// A store time stamp such as "2024-05-01T12:30:45.600Z" or "…+02:00" as Unix seconds, rounded
// to the nearest second; none when a part is missing or is not a number.
std::optional<std::int64_t> stamp_seconds(std::string_view stamp);

}  // namespace zarno::text
