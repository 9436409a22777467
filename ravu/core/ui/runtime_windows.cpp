/*
 * Passes what the native UI runtime asks about windows, commands and native channels on to the
 * command runtime, and keeps no window state of its own. Commands go out under the security
 * manager given at construction, while native channels are reached through the command runtime's
 * state.
 */
#include "ravu/core/ui/runtime_windows.hpp"

#include "ravu/core/runtime/channels.hpp"

namespace ravu::ui {

namespace async = platform::async;
namespace json = platform::json;

RuntimeWindows::RuntimeWindows(runtime::Runtime& commands,
                               std::shared_ptr<security::SecurityManager> security)
    : commands_(commands), security_(std::move(security)) {}

bool RuntimeWindows::is_window_live(const owner::WindowOwner& owner) const {
  return commands_.is_window_live(owner);
}

bool RuntimeWindows::shutting_down() const { return commands_.shutting_down(); }

void RuntimeWindows::hold_close(const owner::WindowOwner& owner, bool hold) {
  commands_.hold_close(owner, hold);
}

async::Task<platform::Result<json::Value>> RuntimeWindows::invoke(owner::WindowOwner owner,
                                                                  std::string command,
                                                                  json::Value arguments,
                                                                  async::CancelToken token) {
  // The parameters are taken by value because the coroutine may suspend here: they live in its
  // frame, whereas references to the caller's objects could dangle by the time it resumes.
  auto result = co_await commands_.invoke({std::move(owner), security_}, std::move(command),
                                          std::move(arguments), std::move(token));
  if (!result) co_return platform::fail(std::move(result).error());
  co_return std::move(*result);
}

platform::Result<runtime::NativeChannel> RuntimeWindows::open_native_channel(
    const owner::WindowOwner& owner) {
  auto channel = commands_.state()->channels().open_native(owner);
  // An empty result is turned into an error the caller can report; only a channel that was opened
  // is moved out.
  if (!channel) return platform::fail("too many active channels");
  return std::move(*channel);
}

// Closing goes by owner, so no list of the channels opened above has to be kept here.
void RuntimeWindows::close_native_channels(const owner::WindowOwner& owner) {
  commands_.state()->channels().close_native_owner(owner);
}

}  // namespace ravu::ui
