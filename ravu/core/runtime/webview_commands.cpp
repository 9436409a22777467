#include "platform/src/text.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/ipc.hpp"
#include "ravu/core/runtime/runtime.hpp"

namespace ravu::runtime {
namespace {

// The calling window and the channel a channel command names.
struct ChannelCall {
  WindowTarget target;
  std::uint64_t id = 0;
};

std::expected<ChannelCall, std::string> channel_call(const json::Value& params) {
  auto target = current_window_target();
  if (!target) return std::unexpected("App unavailable");
  const auto* object = params.if_object();
  const auto* value = object != nullptr ? object->if_contains("channelId") : nullptr;
  auto id = value != nullptr ? ipc::unsigned_integer(*value) : std::nullopt;
  if (!id) return std::unexpected("Invalid channel id");
  return ChannelCall{.target = std::move(*target), .id = *id};
}

// "__channel:close": the calling page is done with one of its channels.
CommandResult channel_close(const json::Value& params) {
  auto call = TRY(channel_call(params));
  if (!call.target.state->channels().remove(call.target.owner, call.id)) {
    return std::unexpected("Channel not owned by this window");
  }
  return json::Value();
}

// "__channel:binary_endpoint": where the page connects for the channel's byte stream, as a JSON
// text in a string.
CommandResult channel_binary_endpoint(const json::Value& params) {
  auto call = TRY(channel_call(params));
  return json::Value(
      TRY(call.target.state->channels().binary_endpoint(call.target.owner, call.id)));
}

// The lease number of a cancel: one or more decimal digits within 64 bits.
std::optional<std::uint64_t> lease_number(const json::Value& params) {
  const auto* value = params.as_object().if_contains("lease");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return text::parse_decimal(value->get_string());
}

// "__channel:binary_cancel": the page gives up the endpoint it asked for.
CommandResult channel_binary_cancel(const json::Value& params) {
  auto call = TRY(channel_call(params));
  auto lease = lease_number(params);
  if (!lease) return std::unexpected("Invalid endpoint lease");
  call.target.state->channels().binary_cancel(call.target.owner, call.id, *lease);
  return json::Value();
}

}  // namespace

std::expected<void, RegisterError> register_webview_commands(Runtime& runtime) {
  TRY(runtime.register_sync("event:listen", event_listen));
  TRY(runtime.register_sync("event:unlisten", event_unlisten));
  TRY(runtime.register_sync("event:emit", event_emit));
  TRY(runtime.register_sync("__channel:close", channel_close));
  TRY(runtime.register_sync("__channel:binary_endpoint", channel_binary_endpoint));
  return runtime.register_sync("__channel:binary_cancel", channel_binary_cancel);
}

}  // namespace ravu::runtime
