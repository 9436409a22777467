/*
 * Opens an event stream from the in-process router or through the framework's HTTP plug-in, and
 * turns what either delivers into the same messages. `open` picks the source once, and `recv` and
 * `close` branch on the alternative it stored. Both sources' frames go through `decode`, so a
 * malformed frame gives the same error from either. After `close`, `recv` reports the end.
 */
#include "src/engine/events.hpp"

#include <format>
#include <utility>

namespace zarno::events {
namespace {

Error frame_error(const Error& cause) {
  return Error(EventsError::frame, std::format("invalid event stream frame: {}", cause.text()));
}

Error command_error(std::string text) { return Error(EventsError::command, std::move(text)); }

}  // namespace

std::string stream_path(bool approvals) {
  return approvals ? "/events?sync=1&approvals=1" : "/events?sync=1";
}

Result<StreamMessage> decode(const json::Value& value) {
  auto frame = json::from_value<Frame>(value);
  if (!frame) return fail(frame_error(frame.error()));
  return std::visit(
      [](auto& kind) -> Result<StreamMessage> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Frame::Open>) {
          return Link::open;
        } else if constexpr (std::is_same_v<Kind, Frame::Reconnecting>) {
          return Link::reconnecting;
        } else if constexpr (std::is_same_v<Kind, Frame::Closed>) {
          return Link::closed;
        } else if (kind.event == "approval") {
          // Only `Event` frames get this far, as the branches above return for the other
          // alternatives. A new alternative without `event` and `data` needs a `constexpr` branch
          // of its own above.
          auto activity = client::read_activity(kind.data);
          if (!activity) return fail(frame_error(activity.error()));
          return Approval{*std::move(activity)};
        } else {
          // An event without a name lands here too, since an empty optional never equals
          // "approval".
          auto event = server::read_mail_event(kind.data);
          if (!event) return fail(frame_error(event.error()));
          return *std::move(event);
        }
      },
      frame->kind);
}

async::Task<Result<EventStream>> EventStream::open(std::shared_ptr<ravu::ui::NativeWindow> window,
                                                   std::string base_url, std::string token,
                                                   std::optional<std::string> workspace,
                                                   std::optional<engine::LocalRouter> router,
                                                   bool approvals) {
  const auto path = stream_path(approvals);
  // The in-process source needs only the path: window, base address, token and workspace go
  // unused.
  if (router) co_return EventStream(Local{router->open_events(path)});

  // Opened before the command is sent, because the channel's handle travels in the arguments as
  // the place to deliver frames.
  auto channel = window->channel();
  if (!channel) co_return fail(Error(EventsError::channel, channel.error().text()));
  json::Object headers;
  headers["Authorization"] = "Bearer " + token;
  if (workspace) headers["Zarno-Workspace"] = *workspace;
  while (base_url.ends_with('/')) base_url.pop_back();
  json::Object arguments;
  // The path brings its own slash, so a base ending in "//" has lost both by now and the joined
  // address has just one.
  arguments["url"] = base_url + path;
  arguments["headers"] = std::move(headers);
  arguments["onMessage"] = channel->handle();
  auto answer = co_await window->invoke("http:open-event-stream", std::move(arguments));
  if (!answer) co_return fail(command_error(answer.error().text()));
  std::optional<std::uint64_t> resource;
  // The number may arrive as either JSON integer kind: a signed 5 is accepted as 5, while -1, a
  // string or a fraction leaves `resource` empty and fails below.
  if (answer->is_uint64()) resource = answer->get_uint64();
  if (answer->is_int64() && answer->get_int64() >= 0) {
    resource = static_cast<std::uint64_t>(answer->get_int64());
  }
  if (!resource) {
    co_return fail(
        Error(EventsError::invalid_resource, "event stream returned an invalid resource"));
  }
  co_return EventStream(
      Hosted{.resource = *resource, .window = std::move(window), .channel = std::move(*channel)});
}

async::Task<std::optional<Result<StreamMessage>>> EventStream::recv() {
  if (auto* local = std::get_if<Local>(&source_)) {
    if (!local->items) co_return std::nullopt;
    auto item = co_await local->items->recv();
    if (!item) co_return std::nullopt;
    // A text item is the source's own error message. It is returned as an error without closing
    // the stream, so the caller may go on receiving.
    if (auto* text = std::get_if<std::string>(&*item)) co_return fail(command_error(*text));
    co_return decode(std::get<json::Value>(*item));
  }
  auto& hosted = std::get<Hosted>(source_);
  if (!hosted.channel) co_return std::nullopt;
  auto item = co_await hosted.channel->messages().recv();
  if (!item) co_return std::nullopt;
  co_return decode(*item);
}

async::Task<Result<void>> EventStream::close() {
  if (auto* local = std::get_if<Local>(&source_)) {
    // Dropping the receiver is all a local stream needs; no command is sent.
    local->items.reset();
    co_return Result<void>();
  }
  auto& hosted = std::get<Hosted>(source_);
  json::Object arguments;
  // The number that the open command answered with names the stream to close.
  arguments["rid"] = hosted.resource;
  auto closed = co_await hosted.window->invoke("plugin:resources|close", std::move(arguments));
  // Dropped before the outcome is looked at, so `recv` gives nothing more even when the close
  // command failed.
  hosted.channel.reset();
  if (!closed) co_return fail(command_error(closed.error().text()));
  co_return Result<void>();
}

}  // namespace zarno::events
