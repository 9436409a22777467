#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::http {

// One event that an event stream dispatched. The views live until the sink returns.
struct SseEvent {
  std::string_view type;  // "message" when the stream gave the event no name
  std::string_view data;  // the data lines, joined by line feeds
  std::string_view last_event_id;
};

// Turns the body of an event-stream response into dispatched events: lines end with a line feed,
// a carriage return and line feed, or a lone carriage return; the fields are "data", "event", "id"
// and "retry"; a line that starts with a colon is a comment; a blank line dispatches. One parser
// serves one stream for its whole life: the last event id and the retry interval carry over from
// one connection to the next, while the line and the event being built are dropped by `reset`.
// Used by one task at a time.
class SseParser {
 public:
  // Receives each dispatched event; answers true when the stream must stop.
  using Sink = std::function<bool(const SseEvent& event)>;

  // Starts a new connection: the current line and event are dropped, and the first line may
  // begin with a byte-order mark again.
  void reset();

  // Feeds the next piece of the body. True when the sink asked to stop; the rest of the piece is
  // then left unread.
  bool feed(std::string_view chunk, const Sink& sink);

  // Ends the body: a line held back by a final carriage return is processed, an unterminated one
  // is dropped. True when the sink asked to stop.
  bool finish(const Sink& sink);

  const std::string& last_event_id() const { return last_event_id_; }
  std::uint64_t retry_ms() const { return retry_ms_; }

 private:
  bool process_current_line(const Sink& sink);
  bool end_line(const Sink& sink);
  bool dispatch(const Sink& sink);

  std::string line_;
  std::string data_;
  std::string event_type_;
  std::string last_event_id_;
  std::uint64_t retry_ms_ = 500;
  bool bom_pending_ = true;
};

}  // namespace platform::http
