/*
 * Passes a command to the window and reduces a failure to its full text.
 */
#include "src/client/window_invoke.hpp"

namespace zarno::client {

async::Task<std::expected<json::Value, std::string>> WindowInvoke::invoke(std::string command,
                                                                          json::Value arguments) {
  // The coroutine's own handle keeps the window alive across the wait.
  auto window = window_;
  auto answer = co_await window->invoke(std::move(command), std::move(arguments));
  if (!answer) co_return std::unexpected(answer.error().full());
  co_return *std::move(answer);
}

}  // namespace zarno::client
