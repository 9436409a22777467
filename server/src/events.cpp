/*
 * Turns event records into server-sent-event frames and cuts a received stream back into frames.
 * Writing goes from record to JSON to frame; reading goes through take_event, which relies on
 * sse_frame_end to find the cut. No state is kept here: the caller owns the buffer and carries it
 * from call to call.
 */
#include "server/src/events.hpp"

#include <array>
#include <ranges>

#include "platform/src/http/sse.hpp"
#include "platform/src/json/value.hpp"

namespace zarno::server {

std::string write_mail_event(const MailEvent& event) {
  return std::visit([](const auto& alternative) { return json::write(alternative); }, event);
}

Result<MailEvent> read_mail_event(std::string_view text) {
  // Text that is not JSON and JSON that fits neither record end in the same error.
  auto value = json::parse(text);
  if (value) {
    if (auto invalidate = json::from_value<InvalidateEvent>(*value)) return *std::move(invalidate);
    if (auto sync = json::from_value<SyncSnapshot>(*value)) return *std::move(sync);
  }
  return fail("data did not match any variant of untagged enum MailEvent");
}

std::string mail_event_frame(const MailEvent& event) {
  return http::sse_frame(write_mail_event(event));
}

std::string arrival_frame(const Arrival& arrival) {
  return http::sse_frame(json::write(arrival), "arrival");
}

std::optional<std::pair<std::size_t, std::size_t>> sse_frame_end(std::string_view buffer) {
  constexpr std::array<std::string_view, 3> kTerminators = {"\r\n\r\n", "\n\n", "\r\r"};
  std::optional<std::pair<std::size_t, std::size_t>> best;
  for (auto terminator : kTerminators) {
    const auto at = buffer.find(terminator);
    if (at == std::string_view::npos) continue;
    // The earliest position wins, whatever the terminator: with LF LF at 7 and CR CR at 16, the
    // result is 7 and 2.
    if (!best || at < best->first) best = std::pair{at, terminator.size()};
  }
  return best;
}

std::optional<bool> take_event(std::string& buffer) {
  const auto end = sse_frame_end(buffer);
  if (!end) return std::nullopt;
  // A copy, because the erase below would shift the bytes under a view into the buffer.
  const auto frame = buffer.substr(0, end->first);
  buffer.erase(0, end->first + end->second);
  for (auto line : std::string_view(frame) | std::views::split('\n')) {
    for (auto part : line | std::views::split('\r')) {
      const std::string_view text(part.begin(), part.end());
      if (text.size() >= 5 && text.starts_with("data:")) return true;
    }
  }
  return false;
}

}  // namespace zarno::server
