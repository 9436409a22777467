#include "ravu/core/runtime/plugin_channel.hpp"

#include "platform/src/text.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/json_text.hpp"

namespace ravu::runtime {
namespace {

constexpr std::string_view handle_prefix = "__CHANNEL__:";

std::optional<std::uint64_t> handle_id(const json::Value& handle) {
  if (!handle.is_string()) return std::nullopt;
  std::string_view text = handle.get_string();
  if (!text.starts_with(handle_prefix)) return std::nullopt;
  auto digits = text.substr(handle_prefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  return platform::text::parse_decimal(digits);
}

}  // namespace

std::string_view text(ChannelError error) {
  switch (error) {
    case ChannelError::invalid_handle: return "invalid channel handle";
    case ChannelError::delivery_unavailable: return "channel delivery is unavailable";
    case ChannelError::closed: return "channel is closed";
    case ChannelError::receiver_closed: return "channel delivery receiver is closed";
    case ChannelError::stream_cancelled: return "binary stream was cancelled";
    case ChannelError::payload_not_stored: return "channel payload could not be stored";
    case ChannelError::too_many_channels: return "too many active channels";
  }
  return "";
}

std::expected<Channel, ChannelError> Channel::try_from(const json::Value& handle) {
  auto id = handle_id(handle);
  if (!id) return std::unexpected(ChannelError::invalid_handle);
  auto window = current_window_target();
  if (!window) return std::unexpected(ChannelError::delivery_unavailable);
  auto state = std::make_shared<State>();
  switch (window->state->channels().consumer(window->owner, *id)) {
    case ChannelRoute::native: break;
    case ChannelRoute::page:
      state->page = current_channel_target();
      if (!state->page) return std::unexpected(ChannelError::delivery_unavailable);
      break;
    case ChannelRoute::closed: return std::unexpected(ChannelError::closed);
  }
  state->window = std::move(*window);
  state->id = *id;
  return Channel(std::move(state));
}

std::expected<void, ChannelError> Channel::emit(json::Value message) const {
  auto& state = *state_;
  if (state.closed.load()) return std::unexpected(ChannelError::closed);
  if (!state.page) {
    if (!state.window.state->channels().send_to_native(state.window.owner, state.id,
                                                       std::move(message))) {
      return std::unexpected(ChannelError::closed);
    }
    return {};
  }
  auto text = json_text::to_text(message);
  if (text.size() > max_inline_message) {
    auto parked = state.window.store_channel_payload(std::move(message));
    // The window has gone: nobody is left to receive the message.
    if (!parked && parked.error() == PayloadError::owner_unavailable) return {};
    if (!parked) return std::unexpected(ChannelError::payload_not_stored);
    json::Object substitute;
    substitute["__ravu_channel_payload_id"] = *parked;
    message = std::move(substitute);
  }
  // The index is taken only for a message that is sent, so the page's sequence has no gap to
  // wait on.
  auto index = state.next_index.fetch_add(1);
  if (!state.page->send(ipc::channel_script(state.id, message, index))) {
    return std::unexpected(ChannelError::receiver_closed);
  }
  return {};
}

std::expected<void, ChannelError> Channel::close() const {
  auto& state = *state_;
  if (state.closed.exchange(true)) return {};
  state.window.state->channels().remove(state.window.owner, state.id);
  if (!state.page) return {};
  auto index = state.next_index.fetch_add(1);
  if (!state.page->send(ipc::close_channel_script(state.id, index))) {
    return std::unexpected(ChannelError::receiver_closed);
  }
  return {};
}

}  // namespace ravu::runtime
