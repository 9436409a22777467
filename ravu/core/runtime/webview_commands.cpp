#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/ipc.hpp"
#include "ravu/core/runtime/runtime.hpp"

namespace ravu::runtime {
namespace {

// "__channel:close": the calling page is done with one of its channels.
CommandResult channel_close(const json::Value& params) {
  auto target = current_window_target();
  if (!target) return std::unexpected("App unavailable");
  const auto* object = params.if_object();
  const auto* value = object != nullptr ? object->if_contains("channelId") : nullptr;
  auto id = value != nullptr ? ipc::unsigned_integer(*value) : std::nullopt;
  if (!id) return std::unexpected("Invalid channel id");
  if (!target->state->channels().remove(target->owner, *id)) {
    return std::unexpected("Channel not owned by this window");
  }
  return json::Value();
}

}  // namespace

std::expected<void, RegisterError> register_webview_commands(Runtime& runtime) {
  TRY(runtime.register_sync("event:listen", event_listen));
  TRY(runtime.register_sync("event:unlisten", event_unlisten));
  TRY(runtime.register_sync("event:emit", event_emit));
  return runtime.register_sync("__channel:close", channel_close);
}

}  // namespace ravu::runtime
