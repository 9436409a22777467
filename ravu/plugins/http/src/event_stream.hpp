#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/resources.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/http-client/src/client.hpp"

// Server-sent event streams followed on behalf of a window: "http:open-event-stream" registers an
// `EventStream` resource and starts one task that connects, forwards each event and each change
// of its state to the caller's channel, and reconnects with a growing delay, sending the last event
// id, until the resource is closed, the server ends the stream, or the channel refuses a message.
namespace ravu::plugins::http {

// Where a stream's messages go. Implementations may be called from any thread, one call at a
// time.
class StreamChannel {
 public:
  virtual ~StreamChannel() = default;
  // False when the message could not be delivered.
  virtual bool emit(json::Value message) = 0;
  virtual void close() = 0;
};

// The state that the resource and the stream task share. Any thread may call its members.
class EventStreamState {
 public:
  explicit EventStreamState(std::shared_ptr<StreamChannel> channel)
      : channel_(std::move(channel)) {}

  // Sends the message unless the stream is closed or finished. True means stop: the stream is
  // closed or finished, or the channel refused the message.
  bool emit(json::Value message);

  // Sends {"type":"closed","reason":reason} at most once, unless the resource was closed, and
  // closes the channel.
  void terminal(json::Value reason);

  // The resource's close: cancels the task, sends "closed" with "resource-closed" unless the
  // stream had finished, and closes the channel. A second call does nothing.
  void close();

  bool closed() const { return closed_.load(); }

  // Keeps the task's handle so that `close` can cancel it; cancels it at once when the resource
  // was closed before the handle arrived.
  void set_task(platform::async::JoinHandle<void> task);

  // The stream task: connects, reads and reconnects until the stream ends. Only a task may run
  // it.
  static platform::async::Task<void> start(std::shared_ptr<EventStreamState> state,
                                           http_client::AuthorizedRequest request);

 private:
  std::shared_ptr<StreamChannel> channel_;
  std::mutex send_lock_;
  std::mutex task_lock_;
  std::optional<platform::async::JoinHandle<void>> task_;  // guarded by task_lock_
  std::atomic<bool> closed_{false};
  std::atomic<bool> finished_{false};  // set under send_lock_
};

// The resource that the window's table holds for one stream.
class EventStream : public runtime::Resource {
 public:
  explicit EventStream(std::shared_ptr<EventStreamState> state) : state_(std::move(state)) {}
  void close() override { state_->close(); }

 private:
  std::shared_ptr<EventStreamState> state_;
};

// Whether the Content-Type value names an event stream, parameters aside.
bool is_event_stream_content_type(std::string_view value);

// The wait before reconnection number `attempt` (from 1) with the server's retry interval:
// retry × 2^min(attempt − 1, 5), at most 30 seconds.
std::uint64_t reconnect_delay_ms(std::uint64_t retry_ms, std::uint32_t attempt);

// "http:open-event-stream": {url, headers?, onMessage}; answers the resource id.
platform::async::Task<runtime::CommandResult> open_event_stream(json::Value arguments);

}  // namespace ravu::plugins::http
