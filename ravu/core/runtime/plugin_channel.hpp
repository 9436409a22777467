#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/context.hpp"

// A plug-in's handle on one message channel of the window that called its command.
namespace ravu::runtime {

enum class ChannelError {
  invalid_handle,
  delivery_unavailable,
  closed,
  receiver_closed,
  stream_cancelled,
  payload_not_stored,
  too_many_channels,
};

// "invalid channel handle", "channel delivery is unavailable", "channel is closed", "channel
// delivery receiver is closed", "binary stream was cancelled", "channel payload could not be
// stored" or "too many active channels".
std::string_view text(ChannelError error);

// A message whose JSON text is longer than this is parked and fetched by the page instead.
inline constexpr std::size_t max_inline_message = 262144;

// Made from the handle "__CHANNEL__:<id>" that a page or native code passed to a command. Copies
// share one state, and may be used from several threads at once: every message and the close take
// distinct indices, in which order the page hands them on. A channel stays open when dropped.
class Channel {
 public:
  // Must run inside a command handler: it reads the request's window and page targets.
  static std::expected<Channel, ChannelError> try_from(const json::Value& handle);

  // Sends one message, to the page as a script or into the native receiver's queue.
  std::expected<void, ChannelError> emit(json::Value message) const;
  // Removes the channel and tells the page where its messages end. Closing twice is harmless.
  std::expected<void, ChannelError> close() const;

 private:
  struct State {
    WindowTarget window;
    std::optional<ChannelTarget> page;
    std::atomic<std::uint64_t> next_index{0};
    std::uint64_t id = 0;
    std::atomic<bool> closed{false};
  };
  explicit Channel(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace ravu::runtime
