/*
 * Draws random ids and keys as hexadecimal text and turns clock readings into whole milliseconds
 * since the Unix epoch.
 */
#include "server/src/workspaces/ids.hpp"

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"

namespace zarno::server {

Result<std::string> random_hex(std::size_t count) {
  auto bytes = TRY(crypto::random_bytes(count));
  return hex::encode(bytes);
}

std::int64_t unix_ms(std::chrono::system_clock::time_point at) {
  const auto since = at.time_since_epoch();
  // Without this, an instant 5 ms before the epoch would come out as -5.
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::int64_t now_ms() {
  if (auto* runtime = async::Runtime::current()) return unix_ms(runtime->clock().system_now());
  return unix_ms(std::chrono::system_clock::now());
}

}  // namespace zarno::server
