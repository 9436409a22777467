/*
 * Passes each service event to the installed host's plug-ins as JSON text, then to the event
 * emitter as a value.
 */
#include "ravu/core/host/service_events.hpp"

#include "ravu/core/host/host.hpp"
#include "ravu/core/runtime/json_text.hpp"

namespace ravu::host {

services::ServiceManager& process_services() {
  static services::ServiceManager manager([](std::string_view name, const json::Value& payload) {
    auto* host = installed_host();
    // Events that arrive before a host is installed are dropped.
    if (host == nullptr) return;
    auto text = json_text::to_text(payload);
    for (const auto& plugin : host->plugins) plugin->on_event(name, text);
    host->runtime->event_emitter().emit_all(name, payload);
  });
  return manager;
}

}  // namespace ravu::host
