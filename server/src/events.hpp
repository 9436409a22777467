#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/bucket/replica_log.hpp"
#include "server/src/workspaces/sync_control.hpp"

// What travels on the API's event stream, and how its readers cut the stream into frames. The
// records are plain values and the functions pure; any thread may use them.
namespace zarno::server {

// The notice that the replica changed and should be read again. The revision is its decimal
// text, written as a JSON string.
struct InvalidateEvent {
  std::string kind = "invalidate";
  std::string epoch;
  std::string revision;

  bool operator==(const InvalidateEvent&) const = default;

  static InvalidateEvent from(const ReplicaState& state) {
    return {.epoch = state.epoch, .revision = state.revision};
  }

  static constexpr auto fields = json::fields(json::field("kind", &InvalidateEvent::kind),
                                              json::field("epoch", &InvalidateEvent::epoch),
                                              json::field("revision", &InvalidateEvent::revision));
};

// The record of an unnamed event: a replica invalidation or a sync status. Its JSON is the
// alternative's own; readers tell them apart by their fields, never by `kind`.
using MailEvent = std::variant<InvalidateEvent, SyncSnapshot>;

std::string write_mail_event(const MailEvent& event);

// Reads the text as an invalidation when its fields fit, else as a sync status; fails with "data
// did not match any variant of untagged enum MailEvent" when neither fits.
Result<MailEvent> read_mail_event(std::string_view text);

// The frame of an unnamed event: "data: " and the compact JSON, then an empty line.
std::string mail_event_frame(const MailEvent& event);

// The frame of an arrival: "event: arrival", the data line, then an empty line.
std::string arrival_frame(const Arrival& arrival);

// Where the earliest complete frame terminator in `buffer` starts and how long it is: 4 for
// CR LF CR LF, 2 for LF LF or CR CR; none while the buffer holds no complete terminator.
// The hosted stream is cut by these two rather than by the full event-stream reader
// (platform/src/http/sse_parser.hpp): a mixed line end such as LF CR LF ends no frame here, and
// each data line of an arrival frame is a record of its own.
std::optional<std::pair<std::size_t, std::size_t>> sse_frame_end(std::string_view buffer);

// Takes the first complete frame, with its terminator, off the front of the buffer and says
// whether it had a "data:" line; none, leaving the buffer as it is, while no frame is complete.
// A keep-alive comment is a frame without data.
std::optional<bool> take_event(std::string& buffer);

}  // namespace zarno::server
