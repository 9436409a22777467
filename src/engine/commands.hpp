#pragma once

#include <expected>
#include <string>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/assembly.hpp"
#include "src/engine/engine.hpp"

// The application commands through which web content reaches the engine: where the loopback
// server is and which token to send, and the device sign-in, read and replaced. Each runs on a
// framework worker thread and answers a JSON value or an error text.
namespace zarno::engine {

// The loopback server's base address, "http://127.0.0.1:<port>", starting the server on the first
// call. The server forwards every request, unchanged, to the router of the copy that is current
// when it arrives; authentication is that router's. Fails with the socket's error text, and the
// next call tries again.
Result<std::string> loopback_address(Local& local);

// `zarno_engine`: {"baseUrl", "token"}.
std::expected<json::Value, std::string> engine_command(const json::Value& arguments);
// `zarno_session`: {"access", "expires"} of the stored sign-in, or null.
std::expected<json::Value, std::string> session_command(const json::Value& arguments);
// `zarno_session_set`: stores the argument's "session" (null signs the device out); null.
std::expected<json::Value, std::string> session_set_command(const json::Value& arguments);

// Registers the three commands with their type texts; stops at the first refusal.
std::expected<void, ravu::runtime::RegisterError> register_commands(
    ravu::runtime::AppCommands& commands);

}  // namespace zarno::engine
