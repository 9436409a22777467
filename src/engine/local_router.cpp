/*
 * Carries API calls to the in-process mail router as HTTP requests, and turns event-stream replies
 * into a queue of JSON frames. Both roads meet in dispatch_on, which checks the request's parts
 * and adds the bearer token. A plain request is answered by a spawned task through a oneshot
 * channel; a stream is read by a spawned task that cuts it with EventLines and pushes the events
 * into an unbounded queue.
 */
#include "src/engine/local_router.hpp"

#include <chrono>
#include <format>
#include <utility>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/base64.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::engine {
namespace {

// How often a quiet event stream looks whether its reader is still there.
constexpr auto kReaderCheck = std::chrono::seconds(1);

// An empty path and "/a b" are both refused. Bytes from 128 up pass, which is why the loop reads
// them as unsigned: as negative chars they would fall under the limit of 32.
bool is_target(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (unsigned char c : path) {
    if (c <= 32 || c == 127) return false;
  }
  return true;
}

// Raw UTF-8 fails along with control bytes. An empty text passes, so reply_of keeps an empty
// content type rather than falling back.
bool visible(std::string_view text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

HttpResponse reply_of(const http::Response& response, bool binary) {
  HttpResponse reply{.status = static_cast<std::uint16_t>(response.status())};
  const auto& bytes = response.body();
  if (!binary) {
    reply.body = json::String(utf8::lossy(bytes));
    return reply;
  }
  auto type = response.headers().get("content-type");
  // The size counts the bytes before encoding: a 3-byte body has size 3 though its base64 text has
  // 4 characters.
  reply.binary = HttpResponse::Binary{
      .content_type = type && visible(*type) ? std::string(*type) : "application/octet-stream",
      .size = bytes.size()};
  reply.body = json::String(base64::encode(bytes));
  return reply;
}

async::Task<Result<http::Response>> dispatch_on(RouterSlot router, std::string token,
                                                std::string method, std::string path,
                                                std::optional<std::string> body) {
  if (!http::is_token(method))
    co_return fail(std::format("invalid HTTP method {}", quoted(method)));
  if (!is_target(path)) co_return fail(std::format("invalid request path {}", quoted(path)));
  auto authorization = "Bearer " + token;
  if (!http::is_field_value(authorization)) co_return fail("invalid header value");
  http::Headers headers{{"Authorization", std::move(authorization)}};
  // A body that is present but empty still gets the header; only an absent one goes without.
  if (body) headers.add("Content-Type", "application/json");
  http::Request request(std::move(method), std::move(path), std::move(headers),
                        body.value_or(std::string()));
  co_return co_await router->dispatch(std::move(request));
}

// Each path sends exactly one reply, so the waiting request sees a missing answer only if this
// task ends early.
async::Task<void> exchange(RouterSlot router, std::string token, std::string method,
                           std::string path, std::optional<std::string> body, bool binary,
                           async::oneshot::Sender<Result<HttpResponse>> reply) {
  auto response = co_await dispatch_on(std::move(router), std::move(token), std::move(method),
                                       std::move(path), std::move(body));
  if (!response) {
    reply.send(fail(std::move(response).error()));
    co_return;
  }
  auto whole = co_await http::buffered(*std::move(response));
  reply.send(reply_of(whole, binary));
}

json::Value open_frame() {
  json::Object frame;
  frame["type"] = "open";
  return frame;
}

// Feeds the stream's events to the queue until the body ends or nobody reads any more.
async::Task<void> feed_events(RouterSlot router, std::string token, std::string path,
                              async::queue::Sender<StreamItem> items) {
  auto response = co_await dispatch_on(std::move(router), std::move(token), "GET", std::move(path),
                                       std::nullopt);
  if (items.receiver_gone()) co_return;
  if (!response) {
    items.try_send(response.error().text());
    co_return;
  }
  if (response->status() != 200) co_return;
  // Goes out before the body is read, so the reader learns that a still quiet stream was accepted.
  if (!items.try_send(open_frame())) co_return;
  EventLines lines;
  auto deliver = [&](std::string_view bytes) {
    for (auto& event : lines.feed(bytes)) {
      if (!items.try_send(std::move(event))) return false;
    }
    return true;
  };
  auto stream = response->take_stream();
  if (!stream) {
    deliver(response->body());
    co_return;
  }
  for (;;) {
    // While the stream is quiet nothing is pushed, so a failed push cannot reveal that the reader
    // left; the timer brings the loop round to look.
    auto next = co_await async::first_of(stream->next(), async::sleep(kReaderCheck));
    if (items.receiver_gone()) co_return;
    if (next.index() == 1) continue;
    auto& chunk = std::get<0>(next);
    if (!chunk || !deliver(*chunk)) co_return;
  }
}

}  // namespace

async::Task<Result<http::Response>> LocalRouter::dispatch(std::string method, std::string path,
                                                          std::optional<std::string> body) const {
  // The router and token are copied here, at the call, so the returned task does not refer to this
  // object.
  return dispatch_on(current(), token_, std::move(method), std::move(path), std::move(body));
}

async::Task<Result<HttpResponse>> LocalRouter::request(std::string method, std::string path,
                                                       std::optional<std::string> body,
                                                       bool binary) const {
  auto [reply, answer] = async::oneshot::channel<Result<HttpResponse>>();
  auto task = runtime_.spawn(exchange(current(), token_, std::move(method), std::move(path),
                                      std::move(body), binary, std::move(reply)));
  if (!task) co_return fail("the mail engine is not running");
  task->detach();
  auto outcome = co_await answer.receive();
  // Two layers of failure: no answer at all is handled here, while the request's own error travels
  // inside the answer.
  if (!outcome) co_return fail("the mail engine's request task ended without an answer");
  co_return std::move(*outcome);
}

async::queue::Receiver<StreamItem> LocalRouter::open_events(std::string path) const {
  auto [items, receiver] = async::queue::unbounded<StreamItem>();
  // The task gets a copy of the sender, because this one must still report a failed spawn.
  auto task = runtime_.spawn(feed_events(current(), token_, std::move(path), items));
  if (task) {
    task->detach();
  } else {
    items.try_send(std::string("the mail engine is not running"));
  }
  return std::move(receiver);
}

// Bytes after the last line feed wait for the next call: "data: a\n\nda" completes one event,
// drops 9 bytes and keeps "da".
std::vector<json::Value> EventLines::feed(std::string_view bytes) {
  std::vector<json::Value> events;
  pending_.append(bytes);
  std::size_t start = 0;
  for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
    std::string_view text(pending_.data() + start, end - start);
    if (text.ends_with('\r')) text.remove_suffix(1);
    line(text, events);
    start = end + 1;
  }
  // Erased only after the loop, since the lines passed on are views into this buffer.
  pending_.erase(0, start);
  return events;
}

void EventLines::line(std::string_view raw, std::vector<json::Value>& events) {
  if (raw.empty()) {
    // Every data line adds a line feed, so a lone "data:" still makes an event with empty data,
    // while an event name without data makes none. "data: a" and "data: b" gather as "a\nb\n", and
    // dropping the last feed gives "a\nb".
    if (!data_.empty()) {
      data_.pop_back();
      json::Object event;
      event["type"] = "event";
      event["event"] = event_.empty() ? "message" : event_;
      event["data"] = data_;
      events.emplace_back(std::move(event));
    }
    data_.clear();
    event_.clear();
    return;
  }
  // Decoding whole lines keeps a character split between two chunks intact.
  auto text = utf8::lossy(raw);
  std::string_view view(text);
  auto colon = view.find(':');
  // Without a colon the whole line is the name and the value stays empty; a line starting with a
  // colon has an empty name and is ignored.
  auto name = view.substr(0, colon);
  std::string_view value;
  if (colon != std::string_view::npos) {
    value = view.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (name == "data") {
    data_.append(value);
    data_.push_back('\n');
  } else if (name == "event") {
    event_ = value;
  }
}

}  // namespace zarno::engine
