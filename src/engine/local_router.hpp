#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/router.hpp"
#include "platform/src/json/value.hpp"
#include "src/client/http_response.hpp"
#include "src/engine/runtime_handle.hpp"

namespace zarno::engine {

// The router of the current workspace copy. The workspace copies hold the sending side and swap
// it when the copy changes; a request keeps the router it was dispatched to.
using RouterSlot = std::shared_ptr<const http::Router>;
using RouterSender = async::watch::Sender<RouterSlot>;
using RouterReceiver = async::watch::Receiver<RouterSlot>;

// A reply of either road of a request; the API client reads it.
using HttpResponse = client::HttpResponse;

// One item of a local event stream: a frame ({"type": "open"} or {"type": "event", "event",
// "data"}) or the text of a failure.
using StreamItem = std::variant<json::Value, std::string>;

// The in-process road to the embedded mail server: requests are handed to the router of the
// current workspace copy with the local bearer token, on the engine's runtime, with no socket.
// Copies share the runtime and the router channel; any thread may use one.
class LocalRouter {
 public:
  LocalRouter(RuntimeHandle runtime, std::string token, RouterReceiver routers)
      : runtime_(std::move(runtime)), token_(std::move(token)), routers_(std::move(routers)) {}

  // Runs the request through the current router on the running task and gives its response. A
  // body is sent as JSON. Fails only when the request cannot be built.
  async::Task<Result<http::Response>> dispatch(std::string method, std::string path,
                                               std::optional<std::string> body) const;

  // The request's reply, read whole on the engine's runtime whatever runtime the caller is on.
  // An HTTP error status is a reply like any other. A caller that stops waiting does not stop
  // the request; its reply is dropped. Fails when the request cannot be built, its reply cannot
  // be read, or the engine has stopped.
  async::Task<Result<HttpResponse>> request(std::string method, std::string path,
                                            std::optional<std::string> body, bool binary) const;

  // The frames of the event stream at `path`, fed by a task of the engine's runtime until the
  // stream ends or the receiver is dropped. A reply other than 200 ends it with no item.
  async::queue::Receiver<StreamItem> open_events(std::string path) const;

  const std::string& token() const { return token_; }

 private:
  RouterSlot current() const { return *routers_.borrow(); }

  RuntimeHandle runtime_;
  std::string token_;
  RouterReceiver routers_;
};

// Cuts server-sent event text into frames: lines are taken as they complete, "data" lines are
// gathered, and each blank line ends an event. Used by one task at a time. Kept apart from
// http::SseParser: here a line ends only at a line feed and a leading byte-order mark is text,
// where the general parser also ends a line at a lone carriage return and drops the mark.
class EventLines {
 public:
  // Takes the bytes and gives the events they complete, in order, as {"type": "event", ...}.
  std::vector<json::Value> feed(std::string_view bytes);

 private:
  void line(std::string_view text, std::vector<json::Value>& events);

  std::string pending_;
  std::string data_;
  std::string event_;
};

}  // namespace zarno::engine
