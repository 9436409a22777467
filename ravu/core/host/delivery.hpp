#pragma once

#include <string_view>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/core/runtime/delivery.hpp"

// How the runtime's answers and scripts reach pages, and how host code raises events.
namespace ravu::host {

// The response delivery task: takes each delivery off the channel in order and hands it to
// `deliver_to_window`, until the channel closes. Runs on the framework's runtime.
async::Task<void> deliver_responses(async::queue::Receiver<runtime::HostDelivery> deliveries);

// Evaluates the delivery's script in its target web view, or drops it (with a line on standard
// error where the drop is a fault: not for a window gone once the host is closing). Any thread.
void deliver_to_window(Host* host, runtime::HostDelivery delivery);

// To the in-process listeners of every window, then to every page; `not_running` before the host
// is installed. Any thread.
Result<void> emit(std::string_view event, const json::Value& payload);
// "notification:interaction" to the listeners and pages, kept for later pages when nobody took
// it; nothing before the host is installed. Any thread.
void emit_notification_interaction(json::Value payload);

}  // namespace ravu::host
