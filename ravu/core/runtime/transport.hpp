#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/owner.hpp"
#include "ravu/core/runtime/runtime.hpp"

namespace ravu::security {
class SecurityManager;
}

// The envelopes that web pages post to the native side ({type, data, __ravuIpcToken}) and where
// each one goes. The host bridge calls `dispatch_transport` on the GTK main thread once the GTK
// layer has checked the page's token and origin; it never waits for a command.
namespace ravu::transport {

// The key of the isolation frame, 32 random bytes made once per launch.
using IsolationKey = std::array<char, 32>;

// What a dispatched envelope was, for the host to finish.
struct Invoke {
  bool notify = false;  // the envelope was "ravu_notify"
};
struct Batch {};
struct ContextMenu {
  std::optional<json::Value> data;
};
struct Drag {};
struct StartupTiming {};
struct ChannelMessage {
  bool delivered = false;  // the message reached a handler
};
// A `type` that names no envelope.
struct Unrecognised {};

using DispatchOutcome =
    std::variant<Invoke, Batch, ContextMenu, Drag, StartupTiming, ChannelMessage, Unrecognised>;

// Reads one envelope text of the owner's page and routes it. Requests go to the runtime, which
// answers them later; a batch element that cannot be read but has an id is answered at once. A
// failure is an IPC error (ipc::ErrorKind) and changes nothing. With a key, the envelope must come
// in the isolation wrapper.
Result<DispatchOutcome> dispatch_transport(runtime::Runtime& runtime,
                                           const owner::WindowOwner& owner,
                                           std::shared_ptr<security::SecurityManager> security,
                                           const std::optional<IsolationKey>& key,
                                           std::string_view text);

// The envelope inside an isolation wrapper {__isolation_hmac, __isolation_payload}, once the
// HMAC-SHA256 of the payload text under the key matches.
Result<json::Value> unwrap_isolation(const IsolationKey& key, const json::Value& outer);

// The longest event name and record text that a startup-timing line holds.
inline constexpr std::size_t max_logged_name_bytes = 64;
inline constexpr std::size_t max_logged_payload_bytes = 1024;

// "startup timing event=<name> source=frontend window=<label> payload=<the record>". A name
// that is not a plain word of letters, digits and "-_.:" is quoted with its control characters
// escaped; the name and the record are cut to the lengths above, the record marked by "...".
std::string startup_timing_log(std::string_view label, const json::Value& data);

}  // namespace ravu::transport
