/*
 * Carries named JSON events to callbacks inside the process and, as scripts on the delivery
 * channel, to pages. EventBus guards its callbacks with its own lock; page listeners and kept
 * events sit in the shared state under the state's lock. EventEmitter picks receivers under a
 * lock, releases it and only then calls or sends, so callbacks can re-enter. Events that came too
 * early wait in the state until `drain_ingress` hands them to a listener, native or page. The page
 * commands at the end act only for the page of the running request.
 */
#include "ravu/core/runtime/events.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>

#include "platform/src/log.hpp"
#include "ravu/core/runtime/context.hpp"

namespace ravu::runtime {
namespace {

constexpr std::string_view log_target = "ravu.events";
constexpr std::string_view splash_label = "__splash__";

// The names whose events wait for their first listener.
constexpr std::array<std::string_view, 6> ingress_names = {"push:received",
                                                           "push:token-updated",
                                                           "push:registration-failed",
                                                           "notification:interaction",
                                                           "lifecycle:open-url",
                                                           "lifecycle:open-file"};
// These names must also be in `ingress_names`, because `drain_ingress` tests that list first and
// would never reach the live flag for a name found only here.
constexpr std::array<std::string_view, 2> launch_names = {"lifecycle:open-url",
                                                          "lifecycle:open-file"};

// Names that only the host raises.
constexpr std::array<std::string_view, 7> reserved_names = {
    "file-drop",  "file-drag-over", "file-drag-enter",         "file-drag-leave",
    "menu_event", "tray_event",     "notification:interaction"};

// The prefixes cover whole families: `lifecycle:open-url` is caught without an entry in the list,
// whereas `notification:interaction` has to be listed by name.
bool reserved(std::string_view name) {
  return name.starts_with("window:") || name.starts_with("lifecycle:") ||
         std::ranges::contains(reserved_names, name);
}

void warn_closed(std::string_view event) {
  log::warn(log_target, "event delivery receiver is closed", {{"event", event}});
}

// Hands one listener its events one at a time, in the order they were accepted, whichever threads
// emit them: an event that arrives while another is being delivered waits behind it, and the
// thread that is delivering hands it over before it returns.
class InOrder {
 public:
  explicit InOrder(EventBus::Callback callback) : callback_(std::move(callback)) {}

  // Accepts the events kept for the listener and marks it busy, so that live events wait behind
  // them until `deliver_accepted` has handed them over.
  void accept_kept(std::string_view event, std::vector<json::Value> payloads) {
    // This has to run before the listener is registered, and `deliver_accepted` has to follow.
    // Without that call the listener would stay busy and later events would pile up undelivered.
    std::scoped_lock lock(mutex_);
    for (auto& payload : payloads) waiting_.push_back({std::string(event), std::move(payload)});
    busy_ = true;
  }

  void deliver(std::string_view event, const json::Value& payload) {
    {
      std::scoped_lock lock(mutex_);
      waiting_.push_back({std::string(event), payload});
      // The old value tells who delivers. If it was true, another thread is already in
      // `deliver_accepted` and will find this event, because it looks at the queue again before it
      // clears the flag. If it was false, this thread has just taken over the job.
      if (std::exchange(busy_, true)) return;
    }
    deliver_accepted();
  }

  // Called by the one thread that marked the listener busy.
  void deliver_accepted() {
    for (;;) {
      Pending next;
      {
        std::scoped_lock lock(mutex_);
        // Seeing the queue empty and clearing the flag are one locked step. Were they apart, an
        // event added in between would find the listener busy, and nobody would come back for it.
        if (waiting_.empty()) {
          busy_ = false;
          return;
        }
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
      // The callback runs without the mutex, so it may emit the same event again. That inner event
      // is only queued, and the loop hands it over once the current call has returned.
      try {
        callback_(next.event, next.payload);
      } catch (...) {
        // Without this reset the listener would count as busy for good. Events still waiting stay
        // queued and go out ahead of the next one that arrives.
        std::scoped_lock lock(mutex_);
        busy_ = false;
        throw;
      }
    }
  }

 private:
  // Holds its own copies, since the event may be delivered by another thread after the emitter's
  // name and payload are gone.
  struct Pending {
    std::string event;
    json::Value payload;
  };

  EventBus::Callback callback_;
  std::mutex mutex_;
  std::deque<Pending> waiting_;
  bool busy_ = false;
};

}  // namespace

std::uint64_t EventBus::listen(std::string event, std::optional<std::string> window,
                               Callback callback) {
  return listen_shared(std::move(event), std::move(window),
                       std::make_shared<const Callback>(std::move(callback)));
}

std::uint64_t EventBus::listen_shared(std::string event, std::optional<std::string> window,
                                      std::shared_ptr<const Callback> callback) {
  std::scoped_lock lock(mutex_);
  auto id = ++next_id_;
  listeners_.push_back({std::move(event), std::move(window), std::move(callback), id});
  return id;
}

bool EventBus::unlisten(std::uint64_t id) {
  std::scoped_lock lock(mutex_);
  auto listener = std::ranges::find(listeners_, id, &Listener::id);
  if (listener == listeners_.end()) return false;
  listeners_.erase(listener);
  return true;
}

std::vector<std::shared_ptr<const EventBus::Callback>> EventBus::matching(
    std::string_view event, std::optional<std::string_view> window) {
  std::vector<std::shared_ptr<const Callback>> callbacks;
  std::scoped_lock lock(mutex_);
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    // Both sides must name a window for the filter to exclude anything. A listener filtered to
    // "main" misses an emission to "settings" but gets one that names no window.
    if (listener.window && window && *listener.window != *window) continue;
    callbacks.push_back(listener.callback);
  }
  return callbacks;
}

std::size_t EventBus::emit(std::string_view event, std::optional<std::string_view> window,
                           const json::Value& payload) {
  // The shared pointers keep the callbacks alive after the bus's lock is released. A listener
  // removed after this point, even by an earlier callback in the loop, still gets this event.
  auto callbacks = matching(event, window);
  for (const auto& callback : callbacks) (*callback)(event, payload);
  return callbacks.size();
}

EventEmitter::EventEmitter(std::shared_ptr<EventBus> bus, std::shared_ptr<SharedState> state,
                           std::optional<HostSender> delivery)
    : bus_(std::move(bus)), state_(std::move(state)), delivery_(std::move(delivery)) {}

std::uint64_t EventEmitter::listen(std::string event, std::optional<std::string> window,
                                   EventBus::Callback callback) {
  std::shared_ptr<InOrder> replay;
  std::uint64_t id = 0;
  {
    // Registering and emptying the queue under the state's lock makes them one step for
    // emit_lifecycle_ingress, which decides under the same lock.
    auto locked = state_->lock();
    // This matters even when nothing was kept: for a launch name it turns the queue live, so later
    // events go straight to listeners instead of being stored.
    auto kept = drain_ingress(locked->pending_ingress, event);
    if (kept.empty()) {
      id = bus_->listen(event, std::move(window), std::move(callback));
    } else {
      // Live events may reach the new listener as soon as it is registered; they wait behind
      // the kept ones rather than overtaking them or running beside them.
      replay = std::make_shared<InOrder>(std::move(callback));
      replay->accept_kept(event, std::move(kept));
      id = bus_->listen(event, std::move(window),
                        [replay](std::string_view name, const json::Value& payload) {
                          replay->deliver(name, payload);
                        });
    }
  }
  // Runs after the state's lock is released, because the callback may emit or listen and so need
  // that lock. With events 1 and 2 kept and 3 emitted meanwhile, the callback sees 1, 2, 3.
  if (replay) replay->deliver_accepted();
  return id;
}

void EventEmitter::emit_all(std::string_view event, const json::Value& payload) {
  bus_->emit(event, std::nullopt, payload);
  push_event_to_webviews(event, payload, std::nullopt);
}

void EventEmitter::emit_to_window(std::string_view event, std::string_view label,
                                  const json::Value& payload) {
  bus_->emit(event, label, payload);
  push_event_to_webviews(event, payload, label);
}

void EventEmitter::push_event_to_webviews(std::string_view event, const json::Value& payload,
                                          std::optional<std::string_view> target) {
  if (!delivery_) return;
  std::vector<WindowOwner> owners;
  {
    auto locked = state_->lock();
    for (const auto& [label, window] : locked->windows) {
      if (target && *target != label) continue;
      // The generation is taken along with the label, so the script is addressed to the window
      // open now and not to a later one that reuses its label.
      owners.push_back({.label = label, .generation = window.generation});
    }
  }
  push(event, payload, owners);
}

std::vector<WindowOwner> EventEmitter::listening_pages(const State& state, std::string_view event,
                                                       bool skip_splash) {
  // The set folds repeated owners: a page with three listeners for the name appears once and is
  // sent one script.
  std::set<WindowOwner> owners;
  for (const auto& listener : state.listeners) {
    if (listener.event != event) continue;
    if (skip_splash && listener.owner.label == splash_label) continue;
    if (!state.is_open(listener.owner)) continue;
    owners.insert(listener.owner);
  }
  return {owners.begin(), owners.end()};
}

std::size_t EventEmitter::push(std::string_view event, const json::Value& payload,
                               const std::vector<WindowOwner>& owners) const {
  if (!delivery_ || owners.empty()) return 0;
  auto script = ipc::event_script(event, payload);
  std::size_t queued = 0;
  for (const auto& owner : owners) {
    // A closed channel would refuse the remaining owners as well, so the first failure ends the
    // loop with a single warning. The result counts scripts queued, not scripts that have run in a
    // page.
    if (!delivery_->try_send(ScriptDelivery{.owner = owner, .script = script})) {
      warn_closed(event);
      break;
    }
    ++queued;
  }
  return queued;
}

std::size_t EventEmitter::push_to_listeners(std::string_view event, const json::Value& payload,
                                            bool skip_splash) {
  if (!delivery_) return 0;
  std::vector<WindowOwner> owners;
  {
    auto locked = state_->lock();
    owners = listening_pages(*locked, event, skip_splash);
  }
  return push(event, payload, owners);
}

// Stores the event without checking for listeners. The name should be one of `ingress_names`, as
// `drain_ingress` gives nothing back for others.
void EventEmitter::queue_ingress(std::string_view event, const json::Value& payload) {
  auto locked = state_->lock();
  if (locked->shutting_down) return;
  auto entry = locked->pending_ingress.try_emplace(std::string(event)).first;
  entry->second.events.push_back(payload);
}

void EventEmitter::emit_lifecycle_ingress(std::string_view event, const json::Value& payload) {
  std::vector<std::shared_ptr<const EventBus::Callback>> natives;
  std::vector<WindowOwner> pages;
  {
    auto locked = state_->lock();
    // Takes the bus's lock inside the state's, the permitted order. Since `EventEmitter::listen`
    // registers under the same state lock, a listener added there is either in this list or, while
    // the queue is not yet live, finds the event in it, never both.
    natives = bus_->matching(event, std::nullopt);
    auto entry = locked->pending_ingress.find(event);
    if (entry != locked->pending_ingress.end() && entry->second.live) {
      pages = listening_pages(*locked, event, false);
    } else if (!locked->shutting_down) {
      // The event is kept even if native listeners are about to get it, because no page has had a
      // chance to see it yet.
      locked->pending_ingress.try_emplace(std::string(event))
          .first->second.events.push_back(payload);
    }
  }
  for (const auto& callback : natives) (*callback)(event, payload);
  push(event, payload, pages);
}

std::vector<json::Value> drain_ingress(std::map<std::string, PendingIngress, std::less<>>& pending,
                                       std::string_view event) {
  if (!std::ranges::contains(ingress_names, event)) return {};
  // The entry is created even when no event was kept, so that the live flag has a place to be set.
  // Testing the name first keeps ordinary events from adding entries to the map.
  auto& entry = pending.try_emplace(std::string(event)).first->second;
  if (std::ranges::contains(launch_names, event)) entry.live = true;
  // Leaves an empty queue behind, so a second listener for the name does not get the same events
  // again.
  return std::exchange(entry.events, {});
}

bool emit_event(std::string_view event, const json::Value& payload) {
  auto target = current_channel_target();
  if (!target) return false;
  if (!target->send(ipc::event_script(event, payload))) {
    warn_closed(event);
    return false;
  }
  return true;
}

CommandResult event_listen(const json::Value& params) {
  const auto* object = params.if_object();
  if (object == nullptr) return std::unexpected("Invalid event listen request");
  const auto* name = object->if_contains("event");
  if (name == nullptr || !name->is_string()) return std::unexpected("Missing event name");
  auto target = current_window_target();
  if (!target) return std::unexpected("Event runtime unavailable");
  std::string event(name->get_string());
  if (event.empty()) return std::unexpected("Invalid event name");

  std::vector<json::Value> kept;
  std::uint64_t id = 0;
  {
    // The checks and the registration share one lock, so a page that closes or a shutdown that
    // begins cannot slip in between them.
    auto locked = target->state->lock();
    if (locked->shutting_down) return std::unexpected("Event runtime unavailable");
    if (!locked->is_open(target->owner)) return std::unexpected("Event target unavailable");
    // The limit applies to the listeners of all pages together, as they share one list.
    if (locked->listeners.size() >= max_page_listeners) {
      return std::unexpected("Too many event listeners");
    }
    id = ++locked->last_listener_id;
    locked->listeners.push_back({.owner = target->owner, .event = event, .id = id});
    // A splash page registers without taking the queue, which leaves the kept events, and the live
    // flag of a launch name, for a later listener.
    if (target->owner.label != splash_label) kept = drain_ingress(locked->pending_ingress, event);
  }
  // The kept events reach the page ahead of this command's own response.
  for (const auto& payload : kept) emit_event(event, payload);
  return json::Value(id);
}

CommandResult event_unlisten(const json::Value& params) {
  const auto* object = params.if_object();
  if (object == nullptr) return std::unexpected("Invalid event unlisten request");
  const auto* value = object->if_contains("id");
  std::optional<std::uint64_t> id;
  if (value != nullptr) {
    // Negative whole numbers, -1 as well as -1.0, are reported as invalid. Other unusable values
    // fall through and are reported as a missing id.
    if ((value->is_int64() && value->get_int64() < 0) ||
        (value->is_double() && value->get_double() < 0 &&
         std::trunc(value->get_double()) == value->get_double())) {
      return std::unexpected("Invalid event listener id");
    }
    if (auto whole = ipc::unsigned_integer(*value)) {
      id = whole;
    } else if (value->is_double()) {
      auto number = value->get_double();
      // A whole double such as 7.0 names id 7, while 1.5 and NaN fail the comparison with their
      // truncated value. The bound is 2^64, the first double that no longer fits; converting it or
      // anything larger would be undefined behaviour.
      if (std::trunc(number) == number && number < 18446744073709551616.0) {
        id = static_cast<std::uint64_t>(number);
      }
    }
  }
  if (!id) return std::unexpected("Missing event listener id");
  auto target = current_window_target();
  if (!target) return std::unexpected("Event runtime unavailable");

  auto locked = target->state->lock();
  auto listener = std::ranges::find(locked->listeners, *id, &EventListener::id);
  // A listener of another page gets the same answer as an unknown id, so a page can remove only
  // its own and learns nothing about the rest.
  if (listener == locked->listeners.end() || listener->owner != target->owner) {
    return json::Value(false);
  }
  locked->listeners.erase(listener);
  return json::Value(true);
}

CommandResult event_emit(const json::Value& params) {
  const auto* object = params.if_object();
  if (object == nullptr) return std::unexpected("Invalid event emit request");
  const auto* name = object->if_contains("event");
  if (name == nullptr || !name->is_string()) return std::unexpected("Missing event name");
  std::string_view event = name->get_string();
  if (reserved(event)) return std::unexpected("Reserved event name");
  const auto* target_value = object->if_contains("target");
  // `windowLabel` is read only when `target` is absent. A `target` that is present but null means
  // no named target, and `windowLabel` is then ignored.
  if (target_value == nullptr) target_value = object->if_contains("windowLabel");
  std::optional<std::string_view> named;
  if (target_value != nullptr && !target_value->is_null()) {
    if (!target_value->is_string()) return std::unexpected("Invalid event target");
    named = target_value->get_string();
  }
  auto target = current_window_target();
  if (!target) return std::unexpected("Event runtime unavailable");
  // Naming a target is therefore optional: the only label accepted is the caller's own, and the
  // event goes to that page either way.
  if (named && *named != target->owner.label) {
    return std::unexpected("Cross-window event targets are not allowed");
  }
  const auto* payload = object->if_contains("payload");

  bool listening = false;
  {
    auto locked = target->state->lock();
    // One match is enough, because a single script serves the page. Three listeners for the name
    // still give a result of 1.
    listening = std::ranges::any_of(locked->listeners, [&](const EventListener& listener) {
      return listener.owner == target->owner && listener.event == event;
    });
  }
  // Sending happens after the lock is released. The answer is 0 both when the page does not listen
  // for the name and when the script could not be queued.
  bool delivered = listening && emit_event(event, payload != nullptr ? *payload : json::Value());
  return json::Value(delivered ? 1 : 0);
}

}  // namespace ravu::runtime
