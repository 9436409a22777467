/*
 * Answers a handler's questions about its caller by finding the current request context and
 * copying one part out of it. Each of these lookups goes through `current_request`, which tries
 * the running task's slot first and the thread's borrowed context second. WindowTarget's members
 * work on the shared state under its lock, while ChannelTarget only queues a script.
 */
#include "ravu/core/runtime/context.hpp"

namespace ravu::runtime {
namespace {

// The context that blocking work of a request borrows on its pool thread.
thread_local std::shared_ptr<const RequestContext> borrowed_context;

}  // namespace

const async::TaskLocal<RequestContext> request_context;

std::shared_ptr<const RequestContext> current_request() {
  if (auto context = request_context.get()) return context;
  return borrowed_context;
}

std::shared_ptr<WindowHost> current_window_host() {
  auto context = current_request();
  return context ? context->window_host : nullptr;
}

std::optional<WindowTarget> current_window_target() {
  auto context = current_request();
  return context ? context->window_target : std::nullopt;
}

std::optional<ChannelTarget> current_channel_target() {
  auto context = current_request();
  return context ? context->channel_target : std::nullopt;
}

std::optional<SecurityContext> current_security_context() {
  auto context = current_request();
  if (!context) return std::nullopt;
  return context->security;
}

std::vector<std::string> open_window_labels() {
  auto context = current_request();
  return context ? context->open_window_labels : std::vector<std::string>();
}

// A request whose caller has no window target gets `context_unavailable` too, the same as code
// outside a request.
std::expected<std::uint64_t, ResourceError> put_resource(std::shared_ptr<Resource> resource) {
  auto target = current_window_target();
  if (!target) return std::unexpected(ResourceError::context_unavailable);
  return target->put(std::move(resource));
}

detail::BorrowedContext::BorrowedContext(std::shared_ptr<const RequestContext> context)
    : previous_(std::exchange(borrowed_context, std::move(context))) {}

// Putting the earlier pointer back lets borrows nest: with A borrowed and then B, the inner
// destructor restores A and the outer one whatever preceded A.
detail::BorrowedContext::~BorrowedContext() { borrowed_context = std::move(previous_); }

std::shared_ptr<WindowHost> WindowTarget::host_for_label(std::string_view label) const {
  auto locked = state->lock();
  auto window = locked->windows.find(label);
  return window != locked->windows.end() ? window->second.host : nullptr;
}

std::expected<std::uint64_t, ResourceError> WindowTarget::put(
    std::shared_ptr<Resource> resource) const {
  // The checks and the insertion share one lock, so the window cannot close in between and leave a
  // resource without an owner.
  auto locked = state->lock();
  if (locked->shutting_down) return std::unexpected(ResourceError::shutting_down);
  if (!locked->is_open(owner)) return std::unexpected(ResourceError::owner_unavailable);
  return locked->resources.put(owner, std::move(resource));
}

std::expected<std::uint64_t, PayloadError> WindowTarget::store_channel_payload(
    json::Value payload) const {
  return state->lock()->store_channel_payload(owner, std::move(payload));
}

bool ChannelTarget::send(std::string script) const {
  return sender.try_send(ScriptDelivery{.owner = owner, .script = std::move(script)});
}

}  // namespace ravu::runtime
