#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/delivery.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/runtime/state.hpp"

// Events: a name with a JSON payload, for native listeners inside the process and for the pages
// that asked for it with "event:listen".
namespace ravu::runtime {

// The in-process listeners of one runtime. Callbacks run synchronously on the thread that emits,
// outside the bus's lock, so that they may listen, unlisten or emit themselves. Every member may
// be called from any thread. Lock order: the runtime state's lock may be held while the bus's is
// taken, never the other way round.
class EventBus {
 public:
  using Callback = std::function<void(std::string_view event, const json::Value& payload)>;

  // Registers a listener for the exact name, for emissions to one window label or, without a
  // filter, for all. Ids count from 1 and are never reused.
  std::uint64_t listen(std::string event, std::optional<std::string> window, Callback callback);
  bool unlisten(std::uint64_t id);
  // Calls every matching listener in registration order and gives how many were called. An
  // emission without a window reaches every listener of the name; one with a window reaches
  // the listeners without a filter and those filtered to that window.
  std::size_t emit(std::string_view event, std::optional<std::string_view> window,
                   const json::Value& payload);

 private:
  friend class EventEmitter;
  struct Listener {
    std::string event;
    std::optional<std::string> window;
    std::shared_ptr<const Callback> callback;
    std::uint64_t id = 0;
  };

  std::uint64_t listen_shared(std::string event, std::optional<std::string> window,
                              std::shared_ptr<const Callback> callback);
  std::vector<std::shared_ptr<const Callback>> matching(std::string_view event,
                                                        std::optional<std::string_view> window);

  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 0;
};

// How the host, plug-ins, the transport and the application raise events: native listeners first,
// then page deliveries. Without a host delivery sender the page operations do nothing. Cheap to
// copy (a copy is one more sender of the delivery channel); any thread may use it.
class EventEmitter {
 public:
  EventEmitter(std::shared_ptr<EventBus> bus, std::shared_ptr<SharedState> state,
               std::optional<HostSender> delivery);

  // Registers a native listener and hands it, at once and in order, the events of its name that
  // were kept because nobody listened yet. Events emitted meanwhile on other threads reach it
  // after those, one at a time: such a listener may then be called on whichever thread is
  // already delivering to it.
  std::uint64_t listen(std::string event, std::optional<std::string> window,
                       EventBus::Callback callback);
  // Removes a native listener that `listen` gave; false when it is gone already.
  bool unlisten(std::uint64_t id) { return bus_->unlisten(id); }
  // To the native listeners, then to the pages of every window.
  void emit_all(std::string_view event, const json::Value& payload);
  // To the native listeners of the window, then to its page.
  void emit_to_window(std::string_view event, std::string_view label, const json::Value& payload);
  // To the page of every window, or of the target's, listening or not.
  void push_event_to_webviews(std::string_view event, const json::Value& payload,
                              std::optional<std::string_view> target);
  // To each live page that listens for the name, once however many listeners it has; splash
  // pages are left out when `skip_splash`. Gives the number of pages reached.
  std::size_t push_to_listeners(std::string_view event, const json::Value& payload,
                                bool skip_splash);
  // Keeps the event for the first listener of its name; dropped once shutdown has begun.
  void queue_ingress(std::string_view event, const json::Value& payload);
  // For the URL or file that launched the program: to the native listeners, and to the page
  // listeners once somebody has taken the name's queue, else into the queue. Deciding and
  // queueing are one step, so an event never slips past the listener that empties the queue.
  void emit_lifecycle_ingress(std::string_view event, const json::Value& payload);

 private:
  // Under the state's lock: the live owners of page listeners for the name.
  static std::vector<WindowOwner> listening_pages(const State& state, std::string_view event,
                                                  bool skip_splash);
  std::size_t push(std::string_view event, const json::Value& payload,
                   const std::vector<WindowOwner>& owners) const;

  std::shared_ptr<EventBus> bus_;
  std::shared_ptr<SharedState> state_;
  std::optional<HostSender> delivery_;
};

// Takes the events kept for the name; the name's queue turns live for the launch names. Only the
// push, notification and launch names are ever kept. The caller holds the state's lock.
std::vector<json::Value> drain_ingress(std::map<std::string, PendingIngress, std::less<>>& pending,
                                       std::string_view event);

// Sends the event to the page of the running request; false outside a request, without a host
// delivery, or when the delivery channel is closed.
bool emit_event(std::string_view event, const json::Value& payload);

// The page commands "event:listen", "event:unlisten" and "event:emit".
CommandResult event_listen(const json::Value& params);
CommandResult event_unlisten(const json::Value& params);
CommandResult event_emit(const json::Value& params);

}  // namespace ravu::runtime
