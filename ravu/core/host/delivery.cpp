#include "ravu/core/host/delivery.hpp"

#include <variant>

#include "platform/src/log.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/runtime/json_text.hpp"

namespace ravu::host {
namespace {

// The script for one delivery and the warning that a NUL byte in it gives; none when the delivery
// needs no script.
struct Script {
  std::string text;
  std::string_view nul_line;
};

std::optional<Script> script_for(const runtime::HostDelivery& delivery) {
  if (const auto* response = std::get_if<ipc::Response>(&delivery)) {
    if (response->id == 0) return std::nullopt;
    std::string text;
    response->write(text);
    std::string script = "window.__ravu_resolve(";
    json_text::write_string(script, text);
    script += ");";
    return Script{std::move(script), "dropped response containing an interior NUL byte"};
  }
  return Script{std::get<runtime::ScriptDelivery>(delivery).script,
                "dropped channel delivery containing an interior NUL byte"};
}

std::optional<owner::WindowOwner> target_of(const runtime::HostDelivery& delivery) {
  if (const auto* response = std::get_if<ipc::Response>(&delivery)) return response->owner;
  return std::get<runtime::ScriptDelivery>(delivery).owner;
}

}  // namespace

async::Task<void> deliver_responses(async::queue::Receiver<runtime::HostDelivery> deliveries) {
  while (auto delivery = co_await deliveries.recv()) {
    deliver_to_window(installed_host(), std::move(*delivery));
  }
}

void deliver_to_window(Host* host, runtime::HostDelivery delivery) {
  if (host == nullptr) {
    log::warn("ravu", "dropped delivery before host initialization");
    return;
  }
  if (auto* response = std::get_if<ipc::Response>(&delivery)) {
    auto yielded = host->runtime->deliver_response(std::move(*response));
    if (!yielded) return;
    delivery = std::move(*yielded);
  }
  auto target = target_of(delivery);
  // An answer for native code that the runtime did not take: its caller gave up waiting, as it
  // does when its window closes under it (a dialog ended with its window), and expects nothing.
  if (target && target->origin == owner::OwnerOrigin::native_invoke) return;
  auto window = target ? host->window_for_owner(*target) : nullptr;
  if (!window) {
    // Once the host is closing, its windows go before the work they started has answered.
    if (!host->runtime->shutting_down()) {
      log::warn("ravu", "dropped response or channel delivery without a live window target");
    }
    return;
  }
  if (window->is_native_view()) return;
  if (window->id() < 1) {
    log::warn("ravu", "dropped delivery before native window creation");
    return;
  }
  auto script = script_for(delivery);
  if (!script) return;
  if (script->text.find('\0') != std::string::npos) {
    log::warn("ravu", script->nul_line);
    return;
  }
  host->platform->evaluate_script(window->id(), script->text.c_str());
}

Result<void> emit(std::string_view event, const json::Value& payload) {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  host->runtime->events()->emit(event, std::nullopt, payload);
  host->runtime->event_emitter().push_event_to_webviews(event, payload, std::nullopt);
  return {};
}

void emit_notification_interaction(json::Value payload) {
  auto* host = installed_host();
  if (host == nullptr) return;
  constexpr std::string_view name = "notification:interaction";
  auto reached = host->runtime->events()->emit(name, std::nullopt, payload);
  auto emitter = host->runtime->event_emitter();
  reached += emitter.push_to_listeners(name, payload, false);
  if (reached == 0) emitter.queue_ingress(name, payload);
}

}  // namespace ravu::host
