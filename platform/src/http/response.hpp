#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/src/async/task.hpp"
#include "platform/src/http/extensions.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/json/record.hpp"

namespace platform::http {

using async::Task;

// The body of a response that is written while it is being made, such as server-sent events. The
// server writes and flushes each frame as soon as `next` gives it, and the body ends when `next`
// gives nothing. When the client goes away, the server cancels the pending `next` and drops the
// stream with all it holds, so a stream learns of a disconnect by being destroyed. Move-only.
class Stream {
 public:
  using Source = std::move_only_function<Task<std::optional<std::string>>()>;

  explicit Stream(Source next);

  // The next frame, or nothing at the end. One frame is asked for at a time, and the stream
  // outlives the task.
  Task<std::optional<std::string>> next() { return (*next_)(); }

 private:
  std::unique_ptr<Source> next_;  // On the heap, so that a pending task can rely on its address.
};

// One HTTP response: a status, headers, a body held whole or a stream, and the extensions that
// inner layers leave for outer ones. A plain value; no thread rules.
class Response {
 public:
  explicit Response(int status = 200) : status_(status) {}

  // A body of plain UTF-8 text.
  static Response text(int status, std::string text);
  // A body of bytes of the given media type.
  static Response bytes(int status, std::string_view content_type, std::string body);
  // A record written as JSON.
  template <class T>
  static Response json(const T& record, int status = 200) {
    return bytes(status, "application/json", json::write(record));
  }
  // A stream of server-sent events, not to be cached.
  static Response events(Stream frames);

  int status() const { return status_; }
  void set_status(int status) { status_ = status; }

  const Headers& headers() const { return headers_; }
  Headers& headers() { return headers_; }

  bool streamed() const { return std::holds_alternative<Stream>(body_); }
  // The whole body; empty for a streamed response.
  const std::string& body() const;
  void set_body(std::string body) { body_ = std::move(body); }
  // The stream of a streamed response, leaving it with an empty body; nothing otherwise.
  std::optional<Stream> take_stream();

  const Extensions& extensions() const { return extensions_; }
  Extensions& extensions() { return extensions_; }

 private:
  int status_;
  Headers headers_;
  std::variant<std::string, Stream> body_;
  Extensions extensions_;
};

// The response with its streamed body, if it has one, read to the end and held whole; for layers
// that must see a whole body. A stream that never ends never completes this.
Task<Response> buffered(Response response);

}  // namespace platform::http
