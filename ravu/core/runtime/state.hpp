#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/cancel.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/ipc.hpp"
#include "ravu/core/runtime/owner.hpp"
#include "ravu/core/runtime/resources.hpp"
#include "ravu/core/runtime/window_host.hpp"

// The command runtime's shared state: every table that changes while the program runs, behind one
// mutex. Each operation holds the mutex only for its table work and releases it before it calls a
// handler, a host, a waiter, a resource or the delivery channel.
namespace ravu::runtime {

using owner::OwnerOrigin;
using owner::WindowOwner;

// The key of a request and of its response waiter. Two windows, or two generations of one label,
// may use the same numbers.
struct RequestId {
  std::optional<WindowOwner> owner;
  std::uint64_t id = 0;

  auto operator<=>(const RequestId&) const = default;
};

// One open window.
struct Window {
  // Cancelled when the window closes, which cancels every request of the window.
  async::CancelSource token;
  std::uint64_t generation = 0;
  std::shared_ptr<WindowHost> host;
  bool close_held = false;
};

// One admitted request that has not finished yet. A page may reuse the id of a request still
// running; `serial` tells the admissions under one id apart, so that the end of the older one
// leaves the newer one cancellable.
struct PendingRequest {
  async::CancelSource token;
  std::uint64_t serial = 0;
};

// A page's interest in one event name.
struct EventListener {
  WindowOwner owner;
  std::string event;
  std::uint64_t id = 0;
};

// Events of one name kept until somebody listens for it. Once `live`, the name's events go
// straight to the page listeners.
struct PendingIngress {
  std::vector<json::Value> events;
  bool live = false;
};

// A channel message too large for a script, kept until its page fetches it.
struct ChannelPayload {
  WindowOwner owner;
  json::Value payload;
  std::uint64_t id = 0;
};

// Why a parked payload could not be stored or taken.
enum class PayloadError { not_found, owner_mismatch, owner_unavailable, too_many };

// "Channel payload not found", "Channel payload owner mismatch", "Channel payload owner
// unavailable" or "Too many pending channel payloads".
std::string_view text(PayloadError error);

// Native code's wait for the response to one of its requests; called at most once.
using ResponseWaiter = std::move_only_function<void(ipc::Response)>;

inline constexpr std::size_t max_page_listeners = 1024;
inline constexpr std::size_t max_channel_payloads = 256;

struct State {
  std::map<std::string, Window, std::less<>> windows;
  std::map<RequestId, PendingRequest> requests;
  std::map<RequestId, ResponseWaiter> waiters;
  std::vector<EventListener> listeners;
  std::map<std::string, PendingIngress, std::less<>> pending_ingress;
  ResourceRegistry resources;
  std::vector<ChannelPayload> channel_payloads;
  std::uint64_t last_generation = 0;
  std::uint64_t last_request_id = 0;
  std::uint64_t last_request_serial = 0;
  std::uint64_t last_listener_id = 0;
  std::uint64_t last_payload_id = 0;
  bool shutting_down = false;
  // The host's loop has ended: the windows are about to go and take no new work.
  bool closing = false;

  // Whether the owner's label is open under the owner's generation.
  bool is_open(const WindowOwner& owner) const;
  // The owners of every open window, oldest (smallest generation) first.
  std::vector<WindowOwner> open_owners() const;

  // Parks a payload for the owner's page; see ChannelPayload.
  std::expected<std::uint64_t, PayloadError> store_channel_payload(const WindowOwner& owner,
                                                                   json::Value payload);
  // Takes a parked payload out for the owner that it was parked for.
  std::expected<json::Value, PayloadError> take_channel_payload(const WindowOwner& owner,
                                                                std::uint64_t id);
};

class ChannelTable;

// The state with its mutex, shared by the runtime, its request tasks and the handles that commands
// keep (window targets, emitters). It also holds the runtime's channel table, which has a lock of
// its own.
class SharedState {
 public:
  SharedState();

  // The state, locked while this lives.
  class Locked {
   public:
    explicit Locked(SharedState& shared) : lock_(shared.mutex_), state_(shared.state_) {}
    State* operator->() const noexcept { return &state_; }
    State& operator*() const noexcept { return state_; }

   private:
    std::unique_lock<std::mutex> lock_;
    State& state_;
  };

  Locked lock() { return Locked(*this); }
  ChannelTable& channels() const { return *channels_; }

 private:
  std::mutex mutex_;
  State state_;
  std::shared_ptr<ChannelTable> channels_;
};

// The host of the owner's window when the owner is a page of the window open under that
// generation and the window has a host.
std::shared_ptr<WindowHost> window_host(const State& state, const WindowOwner& owner);

}  // namespace ravu::runtime
