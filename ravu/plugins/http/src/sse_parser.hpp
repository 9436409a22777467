#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/src/json/value.hpp"

namespace ravu::plugins::http {

// Turns the body of an event-stream response into dispatched events. One parser serves one
// stream for its whole life: the last event id and the retry interval carry over from one
// connection to the next, while the line and the event being built are dropped by `reset`. Used
// by the stream's task only.
class SseParser {
 public:
  // Receives each dispatched event as {"type":"event","event","data","lastEventId"}; answers
  // true when the stream must stop.
  using Sink = std::function<bool(json::Value message)>;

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

}  // namespace ravu::plugins::http
