#include "ravu/core/runtime/ipc.hpp"

#include <format>

#include "ravu/core/runtime/json_text.hpp"

namespace ravu::ipc {

Error invalid_json(const Error& reader) {
  return Error(ErrorKind::invalid_json, "invalid JSON: " + reader.full());
}

Error not_an_object() {
  return Error(ErrorKind::not_an_object, "IPC message must be a JSON object");
}

Error missing_field(std::string_view name) {
  return Error(ErrorKind::missing_field,
               std::format("IPC message is missing required field `{}`", name));
}

Error invalid_field(std::string_view name) {
  return Error(ErrorKind::invalid_field,
               std::format("IPC message field `{}` has an invalid type or value", name));
}

Error message(std::string text) { return Error(ErrorKind::message, std::move(text)); }

std::optional<std::uint64_t> unsigned_integer(const json::Value& value) {
  if (value.is_uint64()) return value.get_uint64();
  if (value.is_int64() && value.get_int64() >= 0) return value.get_int64();
  return std::nullopt;
}

Result<Request> Request::from_value(const json::Value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return fail(not_an_object());
  const auto* id = object->if_contains("id");
  if (id == nullptr) return fail(missing_field("id"));
  auto number = unsigned_integer(*id);
  if (!number) return fail(invalid_field("id"));
  const auto* cmd = object->if_contains("cmd");
  if (cmd == nullptr) return fail(missing_field("cmd"));
  if (!cmd->is_string()) return fail(invalid_field("cmd"));
  const auto* params = object->if_contains("params");
  return Request{.id = *number,
                 .cmd = std::string(cmd->get_string()),
                 .params = params != nullptr ? *params : json::Value()};
}

std::string_view wire_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::command_denied: return "COMMAND_DENIED";
    case ErrorCode::command_not_found: return "COMMAND_NOT_FOUND";
    case ErrorCode::custom_protocol_ipc_disabled: return "CUSTOM_PROTOCOL_IPC_DISABLED";
  }
  return "";
}

Outcome error(std::string message) {
  return std::unexpected(ResponseError{.message = std::move(message), .code = std::nullopt});
}

void Response::write(std::string& out) const {
  std::format_to(std::back_inserter(out), "{{\"id\":{}", id);
  if (outcome) {
    out += ",\"result\":";
    json_text::write_value(out, *outcome);
  } else {
    out += ",\"error\":";
    json_text::write_string(out, outcome.error().message);
    if (outcome.error().code) {
      out += ",\"code\":";
      json_text::write_string(out, wire_name(*outcome.error().code));
    }
  }
  out += '}';
}

std::string response_script(const Response& response) {
  std::string text;
  response.write(text);
  std::string script = "window.__ravu_resolve(";
  json_text::write_string(script, text);
  script += ");";
  return script;
}

std::string event_script(std::string_view name, const json::Value& payload) {
  std::string script = "window.__ravu_dispatch_event('";
  json_text::write_js_escaped(script, name);
  script += "',";
  json_text::write_value(script, payload);
  script += ");";
  return script;
}

std::string channel_script(std::uint64_t channel, const json::Value& message, std::uint64_t index) {
  std::string script = std::format("window.__ravu_dispatch_channel({},{{\"message\":", channel);
  json_text::write_value(script, message);
  std::format_to(std::back_inserter(script), ",\"index\":{}}});", index);
  return script;
}

std::string close_channel_script(std::uint64_t channel, std::uint64_t end_index) {
  return std::format("window.__ravu_close_channel({},{});", channel, end_index);
}

}  // namespace ravu::ipc
