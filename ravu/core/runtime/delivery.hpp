#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/src/async/queue.hpp"
#include "ravu/core/runtime/ipc.hpp"
#include "ravu/core/runtime/owner.hpp"

// How responses and page scripts leave the runtime: one unbounded channel to the host's delivery
// task, which hands responses to pages and evaluates scripts in them.
namespace ravu::runtime {

class SharedState;

// A script for the owner's page: an event, a channel message or a channel's close.
struct ScriptDelivery {
  owner::WindowOwner owner;
  std::string script;
};

// One record on the host's channel.
using HostDelivery = std::variant<ipc::Response, ScriptDelivery>;
// One record on the plain channel, which carries responses only.
using Delivery = ipc::Response;

using HostSender = async::queue::Sender<HostDelivery>;
using PlainSender = async::queue::Sender<Delivery>;

// The sending end of the delivery channel: the host form, which can also carry scripts, or the
// plain form. Copies are further senders of the same channel; any thread may send.
class DeliverySender {
 public:
  explicit DeliverySender(HostSender sender) : sender_(std::move(sender)) {}
  explicit DeliverySender(PlainSender sender) : sender_(std::move(sender)) {}

  // The host form, when this is one: everything that sends scripts to pages needs it.
  std::optional<HostSender> host() const;

  // Queues the response; false when the receiver is gone.
  bool send(ipc::Response response) const;

 private:
  std::variant<HostSender, PlainSender> sender_;
};

// Where a runtime's responses go, held by the runtime and by each request task.
struct ResponsePath {
  std::shared_ptr<SharedState> state;
  DeliverySender sender;
  // Responses that found the channel closed, for the life of the runtime.
  std::shared_ptr<std::atomic<std::uint64_t>> lost;

  // Hands the response over: to the native waiter registered for it, at once, or else onto the
  // channel. A response that finds the channel closed is counted as lost and logged. Never blocks
  // and never fails; the caller must not hold the state's lock.
  void deliver(ipc::Response response) const;
};

}  // namespace ravu::runtime
