/*
 * Opens a server-sent event stream for a window and keeps it alive in a background task.
 * `open_event_stream` checks the arguments, authorizes one request, registers the resource and
 * only then spawns `start`. That loop gives each attempt its own copy of the request and one
 * shared parser, and the attempt's outcome decides whether it ends or goes through `reconnect`.
 * All messages pass through `EventStreamState`, whose send lock puts them in order, so that
 * nothing follows "closed". Closing may come from another thread at any point, even before the
 * task's handle is stored.
 */
#include "ravu/plugins/http/src/event_stream.hpp"

#include <chrono>
#include <limits>

#include "platform/src/async/time.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/http/sse_parser.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/core/runtime/plugin_channel.hpp"
#include "ravu/plugins/http/src/requests.hpp"

namespace ravu::plugins::http {
namespace {

namespace async = platform::async;
using platform::http::SseEvent;
using platform::http::SseParser;
using namespace std::chrono_literals;

constexpr std::string_view shape =
    "Invalid arguments: expected { url: string; headers?: Record<string, string>; onMessage: "
    "Channel<unknown> }";
constexpr std::uint64_t max_delay_ms = 30'000;
// Bounds one whole attempt, connecting and reading together: a healthy connection is also dropped
// and reopened after 24 hours.
constexpr auto attempt_deadline = 86'400s;

json::Value code(std::string_view text) {
  json::Object reason;
  reason["code"] = text;
  return reason;
}

json::Value typed(std::string_view type) {
  json::Object message;
  message["type"] = type;
  return message;
}

// How one connection ended.
struct AttemptOutcome {
  enum class Kind { reconnect, finish, stopped };
  Kind kind;
  std::string reason;         // for reconnect
  json::Value finish_reason;  // for finish

  static AttemptOutcome reconnect(std::string_view why) {
    return {Kind::reconnect, std::string(why), {}};
  }
  static AttemptOutcome finish(json::Value why) { return {Kind::finish, {}, std::move(why)}; }
  static AttemptOutcome stopped() { return {Kind::stopped, {}, {}}; }
};

// The words the window sees as "reason" in a "reconnecting" message. An error without a case of
// its own is reported as "transport".
std::string_view reconnect_reason(http_client::Error error) {
  switch (error) {
    case http_client::Error::response_too_large: return "response_limit";
    case http_client::Error::timed_out: return "deadline";
    case http_client::Error::resolve_failed: return "network";
    default: return "transport";
  }
}

// The channel of the calling window.
class WindowChannel : public StreamChannel {
 public:
  explicit WindowChannel(runtime::Channel channel) : channel_(std::move(channel)) {}
  bool emit(json::Value message) override { return channel_.emit(std::move(message)).has_value(); }
  void close() override { (void)channel_.close(); }

 private:
  runtime::Channel channel_;
};

// The parser belongs to `start` and outlives the attempt, because the last event id and the retry
// interval must carry over to the next one.
async::Task<AttemptOutcome> run_attempt(http_client::AuthorizedRequest request,
                                        std::shared_ptr<EventStreamState> state,
                                        SseParser* parser) {
  auto opened = co_await http_client::open_stream(std::move(request), http_client::body::Empty{});
  if (!opened) co_return AttemptOutcome::reconnect(reconnect_reason(opened.error()));
  auto& stream = *opened;
  const auto status = stream.status();
  // An answer outside 200 to 299, or a 204, is final: a 503 ends the stream with its status and is
  // not tried again.
  if (status < 200 || status > 299 || status == 204) {
    json::Object reason;
    reason["code"] = "http-status";
    reason["status"] = status;
    co_return AttemptOutcome::finish(std::move(reason));
  }
  const auto type = stream.header("content-type");
  if (!type || !is_event_stream_content_type(*type)) {
    json::Object reason;
    reason["code"] = "invalid-content-type";
    if (type) {
      // The header may hold bytes that are not UTF-8, so they are replaced before the value goes
      // into a JSON message.
      reason["contentType"] = platform::utf8::lossy(*type);
    } else {
      reason["contentType"] = nullptr;
    }
    co_return AttemptOutcome::finish(std::move(reason));
  }
  // Sent for each accepted connection, so the window sees "open" again after a reconnection.
  if (state->emit(typed("open"))) co_return AttemptOutcome::stopped();

  // Capturing by reference works because `state` is a parameter kept in this coroutine's frame,
  // which outlives the sink.
  const SseParser::Sink sink = [&state](const SseEvent& event) {
    json::Object message;
    message["type"] = "event";
    message["event"] = event.type;
    message["data"] = event.data;
    message["lastEventId"] = event.last_event_id;
    return state->emit(std::move(message));
  };
  while (true) {
    // Asked before each read, so that an error reported here ends the connection before more of
    // the body is read.
    if (const auto verdict = stream.verdict()) {
      co_return AttemptOutcome::reconnect(reconnect_reason(*verdict));
    }
    auto chunk = co_await stream.read();
    if (!chunk) co_return AttemptOutcome::reconnect(reconnect_reason(chunk.error()));
    // An empty optional marks the end of the body. That is no final end: unless the sink stops,
    // the outcome is a reconnection with "eof".
    if (!*chunk) {
      if (parser->finish(sink)) co_return AttemptOutcome::stopped();
      co_return AttemptOutcome::reconnect("eof");
    }
    if (parser->feed(**chunk, sink)) co_return AttemptOutcome::stopped();
  }
}

// Announces the next attempt and waits for it; true means stop.
async::Task<bool> reconnect(std::shared_ptr<EventStreamState> state, std::uint64_t retry_ms,
                            std::uint32_t* attempts, std::string reason) {
  // False although the stream is closed: the check at the top of the loop in `start` then ends the
  // task.
  if (state->closed()) co_return false;
  // Stays at the maximum instead of wrapping to 0, which would start the delays over.
  if (*attempts < std::numeric_limits<std::uint32_t>::max()) ++*attempts;
  const auto delay = reconnect_delay_ms(retry_ms, *attempts);
  json::Object message;
  message["type"] = "reconnecting";
  message["attempt"] = *attempts;
  message["delayMs"] = delay;
  message["reason"] = reason;
  if (state->emit(std::move(message))) co_return true;
  co_await async::sleep(std::chrono::milliseconds(delay));
  co_return false;
}

}  // namespace

bool EventStreamState::emit(json::Value message) {
  std::lock_guard lock(send_lock_);
  // Checked under the lock, so a message can't slip in after "closed" has been sent.
  if (closed_.load() || finished_.load()) return true;
  return !channel_->emit(std::move(message));
}

void EventStreamState::terminal(json::Value reason) {
  std::lock_guard lock(send_lock_);
  // `exchange` lets one caller alone send the final message. After `close` nothing is sent here,
  // since `close` reports its own reason.
  if (closed_.load() || finished_.exchange(true)) return;
  json::Object message;
  message["type"] = "closed";
  message["reason"] = std::move(reason);
  channel_->emit(std::move(message));
  channel_->close();
}

void EventStreamState::close() {
  // Set before the task lock is taken: `set_task` stores the handle and then reads this flag, so
  // whichever of the two comes second aborts the task.
  if (closed_.exchange(true)) return;
  {
    // A lock apart from the send lock, so that aborting the task needn't wait for a message being
    // sent.
    std::lock_guard lock(task_lock_);
    if (task_) task_->abort();
  }
  std::lock_guard lock(send_lock_);
  if (!finished_.exchange(true)) {
    json::Object message;
    message["type"] = "closed";
    message["reason"] = code("resource-closed");
    channel_->emit(std::move(message));
  }
  // Also runs when `terminal` has already closed the channel, so a channel must accept a second
  // close.
  channel_->close();
}

void EventStreamState::set_task(async::JoinHandle<void> task) {
  std::lock_guard lock(task_lock_);
  task_ = std::move(task);
  // A close that came before the handle could not cancel the task.
  if (closed_.load()) task_->abort();
}

async::Task<void> EventStreamState::start(std::shared_ptr<EventStreamState> state,
                                          http_client::AuthorizedRequest request) {
  SseParser parser;
  std::uint32_t attempts = 0;
  while (true) {
    if (state->closed()) co_return;
    parser.reset();
    // Each attempt consumes its request, so the authorized one is copied and stays without an id
    // of an earlier attempt.
    auto attempt = request;
    std::string reason = "transport";
    bool prepared = true;
    if (!parser.last_event_id().empty()) {
      // If the id can't be set, the attempt is skipped and goes to `reconnect` as "transport".
      prepared = attempt.set_last_event_id(parser.last_event_id()).has_value();
    }
    if (prepared) {
      auto outcome = co_await async::timeout(attempt_deadline,
                                             run_attempt(std::move(attempt), state, &parser));
      if (!outcome) {
        reason = "deadline";
      } else if (outcome->kind == AttemptOutcome::Kind::finish) {
        state->terminal(std::move(outcome->finish_reason));
        co_return;
      } else if (outcome->kind == AttemptOutcome::Kind::stopped) {
        break;
      } else {
        reason = std::move(outcome->reason);
      }
    }
    if (co_await reconnect(state, parser.retry_ms(), &attempts, std::move(reason))) break;
  }
  // Reached when an emit asked to stop. If the resource was closed this does nothing; if the
  // channel refused a message, it tries a last "closed" and closes the channel.
  state->terminal(code("internal-error"));
}

bool is_event_stream_content_type(std::string_view value) {
  // Without a semicolon `find` gives npos and the whole value is kept. "text/event-stream ;
  // charset=utf-8" is cut and trimmed to "text/event-stream".
  auto type = value.substr(0, value.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return platform::http::same_name(type, "text/event-stream");
}

std::uint64_t reconnect_delay_ms(std::uint64_t retry_ms, std::uint32_t attempt) {
  const auto exponent = std::min<std::uint32_t>(attempt == 0 ? 0 : attempt - 1, 5);
  const std::uint64_t factor = std::uint64_t{1} << exponent;
  // Comparing by division keeps the product from overflowing for a huge server value. At attempt 6
  // the factor is 32 and the limit 937: a retry of 937 gives 29984 ms, one of 938 gives 30000.
  // With a retry of 500, attempts 1 to 6 wait 500, 1000, 2000, 4000, 8000 and 16000 ms.
  if (retry_ms > max_delay_ms / factor) return max_delay_ms;
  return std::min(retry_ms * factor, max_delay_ms);
}

async::Task<runtime::CommandResult> open_event_stream(json::Value arguments) {
  auto url = plugin::required_string(arguments, "url", shape);
  if (!url) co_return std::unexpected(std::string(shape));
  const auto* object = arguments.if_object();
  const auto* handle = object->if_contains("onMessage");
  if (handle == nullptr) co_return std::unexpected(std::string(shape));
  auto channel = runtime::Channel::try_from(*handle);
  if (!channel) co_return std::unexpected(std::string(shape));
  // From here on the window's channel exists, so each refusal closes it before answering the
  // error.
  auto refuse = [&](std::string_view text) {
    (void)channel->close();
    return std::unexpected(std::string(text));
  };

  auto headers = collect_headers(arguments);
  if (!headers) co_return refuse(headers.error());
  const bool has_id_slot = std::ranges::any_of(*headers, [](const auto& header) {
    return platform::http::same_name(header.name, "last-event-id");
  });
  // Refused now rather than at a later reconnection, when an event id would need a place among the
  // full set of headers.
  if (headers->size() == http_client::max_request_headers && !has_id_slot) {
    co_return refuse("Event streams require a free request header slot for Last-Event-ID");
  }
  auto request = http_client::authorize("http", *url, "GET", *std::move(headers));
  if (!request) co_return refuse(http_client::message(request.error()));

  // The channel is copied, not moved, because `refuse` may still have to close it.
  auto state = std::make_shared<EventStreamState>(std::make_shared<WindowChannel>(*channel));
  // Registered before the task starts, so that no stream runs without an id by which the window
  // can close it.
  const auto id = runtime::put_resource(std::make_shared<EventStream>(state));
  if (!id) co_return refuse("Failed to create event stream");
  state->set_task(async::spawn(EventStreamState::start(state, *std::move(request))));
  co_return json::Value(*id);
}

}  // namespace ravu::plugins::http
