/*
 * Parses the envelopes that pages post and routes each by its type to the runtime, the window
 * host, the event emitter or a channel. dispatch_transport first opens the isolation wrapper when
 * a key is set, so routing sees only the authenticated inner envelope. Commands are handed to the
 * runtime without waiting for their results, and the returned outcome tells the host what kind of
 * envelope it was. Text that comes from the page is shortened, and its event name made printable,
 * before it reaches the log.
 */
#include "ravu/core/runtime/transport.hpp"

#include <algorithm>
#include <format>

#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/json_text.hpp"

namespace ravu::transport {
namespace {

using runtime::SecurityContext;

Result<ipc::Request> request_of(const json::Object& envelope) {
  const auto* data = envelope.if_contains("data");
  if (data == nullptr) return fail(ipc::missing_field("data"));
  return ipc::Request::from_value(*data);
}

// Elements are handled in array order and independently: one that cannot be read does not stop
// those after it.
void dispatch_batch(runtime::Runtime& runtime, const owner::WindowOwner& owner,
                    const std::shared_ptr<security::SecurityManager>& security,
                    const json::Array& elements) {
  for (const auto& element : elements) {
    auto request = ipc::Request::from_value(element);
    if (request) {
      runtime.dispatch(std::move(*request), SecurityContext{.owner = owner, .security = security});
      continue;
    }
    const auto* object = element.if_object();
    const auto* id_value = object != nullptr ? object->if_contains("id") : nullptr;
    auto id = id_value != nullptr ? ipc::unsigned_integer(*id_value) : std::nullopt;
    // Without a readable id there is no call to answer, so the element is dropped silently.
    if (!id) continue;
    // The kind alone does not say which field is missing, so the text is compared as well. An
    // element {"id":7} rejected for lacking "cmd" gets "missing cmd" as the reply to 7.
    bool missing_cmd = request.error().is(ipc::ErrorKind::missing_field) &&
                       request.error().text() == ipc::missing_field("cmd").text();
    runtime.reply(owner, *id,
                  ipc::error(missing_cmd ? "missing cmd"
                                         : "Invalid request format: " + request.error().text()));
  }
}

// The page names its timing events, so the name goes to the log as a plain word only when it is
// one; anything else, control characters included, is cut to a sane length and quoted.
std::string printable_name(std::string_view name) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_.:").contains(c);
  };
  // "app-ready" is logged as it stands; an empty name, one with a space or one of 65 letters takes
  // the quoted path below.
  if (!name.empty() && name.size() <= max_logged_name_bytes && std::ranges::all_of(name, plain)) {
    return std::string(name);
  }
  return platform::quoted(platform::utf8::cut_bytes(name, max_logged_name_bytes));
}

}  // namespace

Result<json::Value> unwrap_isolation(const IsolationKey& key, const json::Value& outer) {
  const auto* object = outer.if_object();
  if (object == nullptr) return fail(ipc::not_an_object());
  const auto* hmac = object->if_contains("__isolation_hmac");
  if (hmac == nullptr) return fail(ipc::message("isolation: missing HMAC"));
  if (!hmac->is_string()) return fail(ipc::message("isolation: invalid HMAC type"));
  const auto* payload = object->if_contains("__isolation_payload");
  if (payload == nullptr) return fail(ipc::message("isolation: missing payload"));
  if (!payload->is_string()) return fail(ipc::message("isolation: invalid payload type"));

  std::string_view digits = hmac->get_string();
  // A SHA-256 HMAC has 32 bytes, hence 64 hex digits. A wrong length or a bad digit is reported
  // with the same message as a mismatch.
  auto claimed = digits.size() == 64 ? hex::decode(digits, true) : fail("wrong length");
  std::string_view text = payload->get_string();
  auto expected = crypto::hmac_sha256(std::string_view(key.data(), key.size()), text);
  // The comparison takes constant time so that its duration does not reveal how much of a guessed
  // HMAC was right.
  if (!claimed || !crypto::equal_in_constant_time(*claimed, expected)) {
    return fail(ipc::message("isolation: HMAC verification failed"));
  }
  // The payload is parsed only after its HMAC has matched, and the HMAC covers the exact text, so
  // it must not be reformatted before the check.
  auto envelope = json::parse(text);
  if (!envelope) return fail(ipc::message("isolation: invalid payload JSON"));
  if (!envelope->is_object()) return fail(ipc::message("isolation: payload not an object"));
  return std::move(*envelope);
}

std::string startup_timing_log(std::string_view label, const json::Value& data) {
  // Stays "unknown" when the record is not an object or its name is missing or not a string.
  std::string name = "unknown";
  if (const auto* object = data.if_object()) {
    if (const auto* value = object->if_contains("name"); value != nullptr && value->is_string()) {
      name = printable_name(value->get_string());
    }
  }
  std::string payload = json_text::to_text(data);
  // The marker is added after the cut, so a shortened record can take up to 1027 bytes.
  if (payload.size() > max_logged_payload_bytes) {
    payload = std::string(platform::utf8::cut_bytes(payload, max_logged_payload_bytes)) + "...";
  }
  return std::format("startup timing event={} source=frontend window={} payload={}", name, label,
                     payload);
}

Result<DispatchOutcome> dispatch_transport(runtime::Runtime& runtime,
                                           const owner::WindowOwner& owner,
                                           std::shared_ptr<security::SecurityManager> security,
                                           const std::optional<IsolationKey>& key,
                                           std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return fail(ipc::invalid_json(parsed.error()));
  auto value = std::move(*parsed);
  // Replaces the outer value, so a type or data field beside the wrapper's own keys is ignored.
  // This must come before the pointers into value are taken below.
  if (key) value = TRY(unwrap_isolation(*key, value));
  const auto* envelope = value.if_object();
  if (envelope == nullptr) return fail(ipc::not_an_object());
  const auto* type_value = envelope->if_contains("type");
  if (type_value == nullptr) return fail(ipc::missing_field("type"));
  if (!type_value->is_string()) return fail(ipc::invalid_field("type"));
  std::string_view type = type_value->get_string();
  const auto* data = envelope->if_contains("data");

  if (type == "ravu_drag") {
    // Without a window host nothing moves, and the outcome is still Drag.
    if (auto host = runtime.window_host_for(owner)) host->start_dragging();
    return Drag{};
  }
  if (type == "ravu_invoke" || type == "ravu_notify") {
    // Invoke and notify are dispatched alike; only the flag in the outcome tells them apart.
    auto request = TRY(request_of(*envelope));
    runtime.dispatch(std::move(request), SecurityContext{.owner = owner, .security = security});
    return Invoke{.notify = type == "ravu_notify"};
  }
  if (type == "ravu_batch") {
    // Checked before any element is dispatched, so a malformed batch has no effect.
    if (data == nullptr) return fail(ipc::missing_field("data"));
    if (!data->is_array()) return fail(ipc::invalid_field("data"));
    dispatch_batch(runtime, owner, security, data->get_array());
    return Batch{};
  }
  if (type == "ravu_context_menu") {
    return ContextMenu{.data = data != nullptr ? std::optional(*data) : std::nullopt};
  }
  if (type == "ravu_startup_timing") {
    // The window event carries the whole record, while the log line holds the shortened one.
    // Missing data becomes a default value instead of an error.
    auto record = data != nullptr ? *data : json::Value();
    log::debug("ravu", startup_timing_log(owner.label, record));
    runtime.event_emitter().emit_to_window("startup-timing", owner.label, record);
    return StartupTiming{};
  }
  if (type == "ravu_channel_message") {
    const auto* message = data != nullptr ? data->if_object() : nullptr;
    const auto* id_value = message != nullptr ? message->if_contains("channelId") : nullptr;
    auto id = id_value != nullptr ? ipc::unsigned_integer(*id_value) : std::nullopt;
    // A missing or unreadable channel id is not an error; the outcome reports the message as not
    // delivered.
    if (!id) return ChannelMessage{};
    const auto* payload = message->if_contains("payload");
    // The owner goes along with the id, and a message without a payload is passed on with a
    // default value.
    bool delivered = runtime.state()->channels().dispatch_message(
        owner, *id, payload != nullptr ? *payload : json::Value());
    return ChannelMessage{.delivered = delivered};
  }
  return Unrecognised{};
}

}  // namespace ravu::transport
