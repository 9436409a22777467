#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/owner.hpp"

// The records that pages and native code exchange with the command runtime, and the script texts
// that carry answers, events and channel messages into a page. Plain values; any thread may use
// them.
namespace ravu::ipc {

// How an envelope or request that a page posted failed to read. The error's text is the one the
// host reports.
enum class ErrorKind { invalid_json, not_an_object, missing_field, invalid_field, message };

// "invalid JSON: " and the reader's message.
Error invalid_json(const Error& reader);
// "IPC message must be a JSON object".
Error not_an_object();
// "IPC message is missing required field `name`".
Error missing_field(std::string_view name);
// "IPC message field `name` has an invalid type or value".
Error invalid_field(std::string_view name);
// A fixed text of its own.
Error message(std::string text);

// One command call: the caller's id for it, the command's name and its parameters (null when the
// caller gave none).
struct Request {
  std::uint64_t id = 0;
  std::string cmd;
  json::Value params;

  // Reads a request object {id, cmd, params}; other members are ignored.
  static Result<Request> from_value(const json::Value& value);
};

// The codes that a few error answers carry for the page to test.
enum class ErrorCode { command_denied, command_not_found, custom_protocol_ipc_disabled };

// "COMMAND_DENIED", "COMMAND_NOT_FOUND" or "CUSTOM_PROTOCOL_IPC_DISABLED".
std::string_view wire_name(ErrorCode code);

// A command's failure as its caller sees it.
struct ResponseError {
  std::string message;
  std::optional<ErrorCode> code;

  bool operator==(const ResponseError&) const = default;
};

// A result value, or an error.
using Outcome = std::expected<json::Value, ResponseError>;

// The one answer to a command call, addressed to the owner it goes to (not part of its text).
struct Response {
  std::optional<owner::WindowOwner> owner;
  std::uint64_t id = 0;
  Outcome outcome;

  // Appends {"id":N,"result":V} or {"id":N,"error":"text"} with "code" when there is one.
  void write(std::string& out) const;
};

// The error outcome with this message and no code.
Outcome error(std::string message);

// window.__ravu_resolve("<the response text as one string literal>");
std::string response_script(const Response& response);

// window.__ravu_dispatch_event('<name>',<payload>);
std::string event_script(std::string_view name, const json::Value& payload);

// window.__ravu_dispatch_channel(<id>,{"message":<message>,"index":<index>});
std::string channel_script(std::uint64_t channel, const json::Value& message, std::uint64_t index);

// window.__ravu_close_channel(<id>,<index after the last message>);
std::string close_channel_script(std::uint64_t channel, std::uint64_t end_index);

// The value as an unsigned 64-bit integer when it is a non-negative whole JSON integer.
std::optional<std::uint64_t> unsigned_integer(const json::Value& value);

}  // namespace ravu::ipc
