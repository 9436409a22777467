/*
 * Builds responses whose body is either a whole string or a stream, and converts the second into
 * the first. Taking the stream out leaves an empty string body, which buffering then fills with
 * the joined frames.
 */
#include "platform/src/http/response.hpp"

namespace platform::http {

Stream::Stream(Source next) : next_(std::make_unique<Source>(std::move(next))) {}

Response Response::text(int status, std::string text) {
  return bytes(status, "text/plain; charset=utf-8", std::move(text));
}

Response Response::bytes(int status, std::string_view content_type, std::string body) {
  Response response(status);
  response.headers_.set("content-type", std::string(content_type));
  response.body_ = std::move(body);
  return response;
}

Response Response::events(Stream frames) {
  Response response(200);
  response.headers_.set("content-type", "text/event-stream");
  response.headers_.set("cache-control", "no-cache");
  response.body_ = std::move(frames);
  return response;
}

const std::string& Response::body() const {
  // Static, so that the reference returned for a streamed response stays valid after the call.
  static const std::string none;
  const auto* whole = std::get_if<std::string>(&body_);
  return whole != nullptr ? *whole : none;
}

std::optional<Stream> Response::take_stream() {
  auto* stream = std::get_if<Stream>(&body_);
  if (stream == nullptr) return std::nullopt;
  std::optional<Stream> taken(std::move(*stream));
  // A moved-from Stream holds a null source; replacing it makes streamed() false and keeps next()
  // from being called on it.
  body_ = std::string();
  return taken;
}

Task<Response> buffered(Response response) {
  auto stream = response.take_stream();
  if (!stream) co_return response;
  // Frames are joined with nothing between them. Status, headers and extensions stay as they were.
  std::string body;
  while (auto frame = co_await stream->next()) body += *frame;
  response.set_body(std::move(body));
  co_return response;
}

}  // namespace platform::http
