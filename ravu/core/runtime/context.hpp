#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/context.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/delivery.hpp"
#include "ravu/core/runtime/owner.hpp"
#include "ravu/core/runtime/resources.hpp"
#include "ravu/core/runtime/state.hpp"
#include "ravu/core/runtime/window_host.hpp"

namespace ravu::security {
class SecurityManager;
}

// What a command handler knows of its caller. The runtime gives each request task its own request
// context; handlers read it through the `current_...` functions, which answer nothing outside a
// request.
namespace ravu::runtime {

// The caller of one request: the window's page that made it (none for a caller without a window)
// and the policy it is checked against.
struct SecurityContext {
  std::optional<WindowOwner> owner;
  std::shared_ptr<const security::SecurityManager> security;
};

// The runtime, reached on behalf of a calling page. Cheap to copy; any thread may use it.
struct WindowTarget {
  WindowOwner owner;
  std::shared_ptr<SharedState> state;

  // The host of the open window with this label, whatever its generation.
  std::shared_ptr<WindowHost> host_for_label(std::string_view label) const;

  // Registers a resource owned by the target's window. On failure the resource is not closed:
  // its creator still owns it.
  std::expected<std::uint64_t, ResourceError> put(std::shared_ptr<Resource> resource) const;

  // Parks a channel message for the target's page; see ChannelPayload.
  std::expected<std::uint64_t, PayloadError> store_channel_payload(json::Value payload) const;
};

// The delivery path to a calling page. Cheap to copy; any thread may use it.
struct ChannelTarget {
  WindowOwner owner;
  HostSender sender;

  // Queues a script for the owner's page; false when the delivery channel is closed, and the
  // script is dropped.
  bool send(std::string script) const;
};

// Everything a request task carries for its handler.
struct RequestContext {
  // The caller's window host, when the caller's window is open and has one.
  std::shared_ptr<WindowHost> window_host;
  // The labels of all windows open at admission, oldest first.
  std::vector<std::string> open_window_labels;
  // With a caller.
  std::optional<WindowTarget> window_target;
  // With a caller, when the runtime delivers to the host.
  std::optional<ChannelTarget> channel_target;
  SecurityContext security;
};

// The slot of the request context in a request task.
extern const async::TaskLocal<RequestContext> request_context;

// The request context of the running request, or null. Inside work that `blocking_in_request`
// runs it is the context of the request that handed the work over.
std::shared_ptr<const RequestContext> current_request();

std::shared_ptr<WindowHost> current_window_host();
std::optional<WindowTarget> current_window_target();
std::optional<ChannelTarget> current_channel_target();
std::optional<SecurityContext> current_security_context();
// Empty outside a request.
std::vector<std::string> open_window_labels();

// Registers a resource owned by the running request's window; see WindowTarget::put.
std::expected<std::uint64_t, ResourceError> put_resource(std::shared_ptr<Resource> resource);

namespace detail {

// Makes `context` the request context of the calling pool thread while it lives.
class BorrowedContext {
 public:
  explicit BorrowedContext(std::shared_ptr<const RequestContext> context);
  BorrowedContext(const BorrowedContext&) = delete;
  BorrowedContext& operator=(const BorrowedContext&) = delete;
  ~BorrowedContext();

 private:
  std::shared_ptr<const RequestContext> previous_;
};

}  // namespace detail

// Runs blocking work (waiting for a child process, a dialog, a slow file) on the runtime's
// blocking pool, so that it holds no worker thread, with the running request's context readable
// from the work as it is from the handler. Only a task may call it; see async::blocking for what
// cancellation does to work that was handed over.
template <class F>
async::Task<std::invoke_result_t<F&>> blocking_in_request(F work) {
  return async::blocking([context = current_request(), work = std::move(work)]() mutable {
    detail::BorrowedContext borrowed(context);
    return work();
  });
}

}  // namespace ravu::runtime
