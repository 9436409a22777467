#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/plugins/notification/src/options.hpp"
#include "server/src/workspaces/sync_control.hpp"

namespace zarno::server {
class Bucket;
}

namespace zarno::app {
class App;
}

// Desktop notifications for new and resurfaced mail in the views the user chose, and the road
// back from a click to the main window on that message.
namespace zarno::notifications {

using Notification = ravu::plugins::notification::NotificationOptions;

// How long the loop gathers arrivals after the first of a batch.
inline constexpr auto batch_window = std::chrono::seconds(2);

// Shows the notifications of one batch, in order; called on a blocking worker. A failed one is
// printed as "notification: " and the error, and the next one is shown.
using Deliver = std::function<void(std::vector<Notification>)>;

// The delivery through a fresh notification plug-in value (its own scheduler, no categories).
void deliver_to_desktop(std::vector<Notification> notifications);

// The loop of one workspace copy, on the engine's runtime: batches the arrivals of two seconds
// from the first, gathers their notifications from the copy's bucket at `bucket_path` and hands
// them to `deliver` on the blocking pool. A store failure or lost arrivals are printed and the
// loop goes on; it ends when the arrivals broadcast closes or its task is aborted.
async::Task<void> run(std::string bucket_path, async::broadcast::Receiver<server::Arrival> arrivals,
                      Deliver deliver = deliver_to_desktop);

// The notifications of a batch: per chosen view in workflow order, up to three unread threads
// that the arrivals touched (a message two views share only under the first), then one summary
// "N more in <label>" for the rest. Store calls on the calling thread.
Result<std::vector<Notification>> collect(server::Bucket& bucket,
                                          const std::vector<server::Arrival>& batch);

// The "notification:interaction" listener: keeps the clicked message as the pending target,
// reopens the main window through `reopen` and asks its view to open the message. A payload
// without a text "data"."message_id" does nothing.
void clicked(app::App& app, const json::Value& payload, const std::function<void()>& reopen);

// Registers the click listener on the application's emitter.
void register_listener(ravu::runtime::EventEmitter& emitter);

}  // namespace zarno::notifications
