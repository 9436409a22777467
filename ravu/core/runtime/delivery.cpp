#include "ravu/core/runtime/delivery.hpp"

#include "platform/src/log.hpp"
#include "ravu/core/runtime/state.hpp"

namespace ravu::runtime {

std::optional<HostSender> DeliverySender::host() const {
  if (const auto* sender = std::get_if<HostSender>(&sender_)) return *sender;
  return std::nullopt;
}

bool DeliverySender::send(ipc::Response response) const {
  return std::visit(
      [&](const auto& sender) {
        if constexpr (std::is_same_v<std::decay_t<decltype(sender)>, HostSender>) {
          return sender.try_send(HostDelivery(std::move(response)));
        } else {
          return sender.try_send(std::move(response));
        }
      },
      sender_);
}

void ResponsePath::deliver(ipc::Response response) const {
  // A native caller is answered here rather than through the host's delivery task, so that it
  // gets its answer also when that task has stopped, as it has late in shutdown.
  if (response.owner && response.owner->origin == OwnerOrigin::native_invoke) {
    ResponseWaiter waiter;
    {
      auto locked = state->lock();
      auto registered = locked->waiters.find(RequestId{response.owner, response.id});
      if (registered != locked->waiters.end()) {
        waiter = std::move(registered->second);
        locked->waiters.erase(registered);
      }
    }
    if (waiter) {
      waiter(std::move(response));
      return;
    }
  }
  auto id = response.id;
  auto label = response.owner ? response.owner->label : std::string();
  if (sender.send(std::move(response))) return;
  auto count = lost->fetch_add(1) + 1;
  log::error("ravu.runtime", "response receiver closed; reply lost",
             {{"id", id}, {"window", label}, {"lost", count}});
}

}  // namespace ravu::runtime
