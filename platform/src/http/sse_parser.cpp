/*
 * Cuts an event-stream body into lines and builds events from them, wherever the chunks happen to
 * break. `feed` gathers bytes in `line_`, `process_current_line` adds a finished line to the event
 * held in `data_` and `event_type_`, and a blank line makes `dispatch` hand that event to the
 * sink. A true from the sink passes back up through these calls and ends the feed.
 */
#include "platform/src/http/sse_parser.hpp"

#include <algorithm>
#include <charconv>

#include "platform/src/utf8.hpp"

namespace platform::http {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void SseParser::reset() {
  line_.clear();
  data_.clear();
  event_type_.clear();
  bom_pending_ = true;
}

bool SseParser::feed(std::string_view chunk, const Sink& sink) {
  for (char byte : chunk) {
    if (byte == '\n') {
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      if (end_line(sink)) return true;
      continue;
    }
    // A carriage return waits in `line_` until the next byte shows whether a line feed belongs to
    // it. So "a\r\n" ends one line even when split over two chunks, while the "b" of "a\rb" starts
    // a new one.
    if (!line_.empty() && line_.back() == '\r') {
      line_.pop_back();
      if (end_line(sink)) return true;
    }
    line_.push_back(byte);
  }
  return false;
}

bool SseParser::finish(const Sink& sink) {
  if (line_.empty() || line_.back() != '\r') return false;
  line_.pop_back();
  return end_line(sink);
}

bool SseParser::end_line(const Sink& sink) {
  const bool stop = process_current_line(sink);
  line_.clear();
  return stop;
}

bool SseParser::process_current_line(const Sink& sink) {
  std::string_view line = line_;
  if (bom_pending_) {
    bom_pending_ = false;
    if (line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
  }
  if (line.empty()) return dispatch(sink);
  if (line.front() == ':') return false;

  const auto colon = line.find(':');
  const auto name = line.substr(0, colon);
  std::string_view raw_value;
  if (colon != std::string_view::npos) {
    raw_value = line.substr(colon + 1);
    if (raw_value.starts_with(' ')) raw_value.remove_prefix(1);
  }
  if (name == "data") {
    data_ += utf8::lossy(raw_value);
    data_.push_back('\n');
  } else if (name == "event") {
    event_type_ = utf8::lossy(raw_value);
  } else if (name == "id") {
    if (raw_value.find('\0') == std::string_view::npos) {
      last_event_id_ = utf8::lossy(raw_value);
    }
  } else if (name == "retry" && is_digits(raw_value)) {
    std::uint64_t retry = 0;
    const auto [end, error] =
        std::from_chars(raw_value.data(), raw_value.data() + raw_value.size(), retry);
    // A number too large for 64 bits fails here and leaves the former interval.
    if (error == std::errc() && end == raw_value.data() + raw_value.size()) retry_ms_ = retry;
  }
  return false;
}

// A lone "data:" line leaves "\n" in `data_` and so dispatches an event with empty data; with no
// data line nothing is dispatched. When the sink stops the stream, the event stays for `reset` to
// drop.
bool SseParser::dispatch(const Sink& sink) {
  if (data_.empty()) {
    event_type_.clear();
    return false;
  }
  const SseEvent event{
      .type = event_type_.empty() ? std::string_view("message") : std::string_view(event_type_),
      // Without the line feed that followed the last data line.
      .data = std::string_view(data_).substr(0, data_.size() - 1),
      .last_event_id = last_event_id_,
  };
  if (sink(event)) return true;
  data_.clear();
  event_type_.clear();
  return false;
}

}  // namespace platform::http
