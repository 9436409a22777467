#include "ravu/core/runtime/runtime.hpp"

#include <algorithm>
#include <format>
#include <limits>
#include <utility>
#include <variant>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::runtime {
namespace {

constexpr std::string_view log_target = "ravu.runtime";
// The flight recorder's kind for a command in flight.
constexpr std::uint8_t command_kind = 2;

ipc::Outcome coded_error(std::string message, ipc::ErrorCode code) {
  return std::unexpected(ipc::ResponseError{.message = std::move(message), .code = code});
}

async::Task<CommandResult> run_sync(std::shared_ptr<const SyncCommand> function,
                                    json::Value params) {
  co_return (*function)(params);
}

bool allowed(const SecurityContext& context, std::string_view cmd) {
  if (!context.security) return false;
  return context.owner ? context.security->validate_command_for_window(context.owner->label, cmd)
                       : context.security->validate_command(cmd);
}

// The parameter of the two requests that dispatch answers itself: an unsigned id under `key`.
std::expected<std::uint64_t, std::string> id_param(const json::Value& params, std::string_view key,
                                                   std::string_view not_object,
                                                   std::string_view missing,
                                                   std::string_view invalid) {
  const auto* object = params.if_object();
  if (object == nullptr) return std::unexpected(std::string(not_object));
  const auto* value = object->if_contains(key);
  if (value == nullptr) return std::unexpected(std::string(missing));
  auto id = ipc::unsigned_integer(*value);
  if (!id) return std::unexpected(std::string(invalid));
  return *id;
}

ipc::Outcome close_resource(State& state, const std::optional<WindowOwner>& caller,
                            const json::Value& params, std::optional<ResourceEntry>& removed) {
  auto rid = id_param(params, "rid", "Invalid resource close request", "Missing resource id",
                      "Invalid resource id");
  if (!rid) return ipc::error(rid.error());
  if (!caller) return ipc::error(std::string(text(ResourceError::owner_unavailable)));
  auto entry = state.resources.remove(*caller, *rid);
  if (!entry) return ipc::error(std::string(text(entry.error())));
  removed.emplace(std::move(*entry));
  return json::Value();
}

ipc::Outcome take_payload(State& state, const std::optional<WindowOwner>& caller,
                          const json::Value& params) {
  auto id = id_param(params, "id", "Invalid channel payload request", "Missing channel payload id",
                     "Invalid channel payload id");
  if (!id) return ipc::error(id.error());
  if (!caller) return ipc::error(std::string(text(PayloadError::owner_unavailable)));
  auto payload = state.take_channel_payload(*caller, *id);
  if (!payload) return ipc::error(std::string(text(payload.error())));
  return std::move(*payload);
}

enum class Stop { cancelled, timed_out };

async::Task<Stop> stop_signal(async::CancelToken token,
                              std::optional<async::Clock::Duration> limit) {
  if (!limit) {
    co_await until_cancelled(token);
    co_return Stop::cancelled;
  }
  auto first = co_await async::first_of(until_cancelled(token), async::sleep(*limit));
  co_return first.index() == 0 ? Stop::cancelled : Stop::timed_out;
}

}  // namespace

std::string_view text(RegisterError) { return "command already registered"; }

std::string ResponsesLost::text() const {
  return std::format(
      "{} response(s) were lost: the response receiver closed before shutdown completed", count);
}

PendingResponseWaiter::PendingResponseWaiter(RequestId id, std::shared_ptr<SharedState> state)
    : id_(std::move(id)), state_(std::move(state)) {}

PendingResponseWaiter::~PendingResponseWaiter() {
  if (!state_) return;
  ResponseWaiter dropped;
  auto locked = state_->lock();
  if (auto waiter = locked->waiters.find(id_); waiter != locked->waiters.end()) {
    dropped = std::move(waiter->second);
    locked->waiters.erase(waiter);
  }
}

struct Runtime::RequestJob {
  ipc::Request request;
  std::optional<WindowOwner> reply_owner;
  CommandHandler handler;
  async::CancelSource token;
  std::uint64_t serial;
  ResponsePath path;
  std::optional<async::Clock::Duration> timeout;
  RequestContext context;
  TaskTracker::Token tracked;
};

Runtime::Runtime(RuntimeLimits limits, DeliverySender delivery, async::Runtime& executor)
    : limits_(limits),
      path_{.state = std::make_shared<SharedState>(),
            .sender = std::move(delivery),
            .lost = std::make_shared<std::atomic<std::uint64_t>>(0)},
      executor_(executor),
      events_(std::make_shared<EventBus>()) {}

Runtime::~Runtime() = default;

std::expected<void, RegisterError> Runtime::register_async(std::string name,
                                                           CommandFunction function) {
  return insert(std::move(name), std::make_shared<const CommandFunction>(std::move(function)));
}

std::expected<void, RegisterError> Runtime::register_sync(std::string name, SyncCommand function) {
  auto shared = std::make_shared<const SyncCommand>(std::move(function));
  return register_async(std::move(name), [shared](json::Value params) {
    return run_sync(shared, std::move(params));
  });
}

std::expected<void, RegisterError> Runtime::insert(std::string name, CommandHandler handler) {
  if (!commands_.try_emplace(std::move(name), std::move(handler)).second) {
    return std::unexpected(RegisterError::duplicate);
  }
  return {};
}

bool Runtime::has_command(std::string_view name) const { return commands_.contains(name); }

WindowOwner Runtime::open(std::string label, std::shared_ptr<WindowHost> host) {
  auto locked = path_.state->lock();
  if (auto open = locked->windows.find(label); open != locked->windows.end()) {
    return {.label = std::move(label), .generation = open->second.generation};
  }
  auto generation = ++locked->last_generation;
  locked->windows.emplace(label, Window{.token = async::CancelSource(root_token_.token()),
                                        .generation = generation,
                                        .host = std::move(host)});
  log::debug(log_target, "window opened", {{"window", label}, {"generation", generation}});
  return {.label = std::move(label), .generation = generation};
}

void Runtime::close_window(std::string_view label) {
  std::vector<ResourceEntry> resources;
  std::optional<Window> closed;
  WindowOwner owner;
  {
    auto locked = path_.state->lock();
    auto window = locked->windows.find(label);
    if (window == locked->windows.end()) return;
    owner = {.label = window->first, .generation = window->second.generation};
    closed.emplace(std::move(window->second));
    locked->windows.erase(window);
    std::erase_if(locked->listeners, [&](const EventListener& l) { return l.owner == owner; });
    std::erase_if(locked->channel_payloads,
                  [&](const ChannelPayload& payload) { return payload.owner == owner; });
    resources = locked->resources.take_owner(owner);
  }
  log::debug(log_target, "window closed",
             {{"window", owner.label}, {"generation", owner.generation}});
  path_.state->channels().remove_owner(owner);
  closed->token.cancel();
  resources.clear();
}

void Runtime::hold_close(const WindowOwner& owner, bool hold) {
  auto locked = path_.state->lock();
  auto window = locked->windows.find(owner.label);
  if (window != locked->windows.end() && window->second.generation == owner.generation) {
    window->second.close_held = hold;
  }
}

bool Runtime::should_prevent_close(const WindowOwner& owner) {
  auto locked = path_.state->lock();
  auto window = locked->windows.find(owner.label);
  return window != locked->windows.end() && window->second.generation == owner.generation &&
         window->second.close_held;
}

bool Runtime::is_window_live(const WindowOwner& owner) {
  if (owner.origin == OwnerOrigin::native_invoke) return false;
  return path_.state->lock()->is_open(owner);
}

void Runtime::begin_closing() { path_.state->lock()->closing = true; }

bool Runtime::shutting_down() {
  auto locked = path_.state->lock();
  return locked->closing || locked->shutting_down;
}

std::shared_ptr<WindowHost> Runtime::window_host_for(const WindowOwner& owner) {
  return window_host(*path_.state->lock(), owner);
}

std::shared_ptr<WindowHost> Runtime::window_host_for_label(std::string_view label) {
  auto locked = path_.state->lock();
  auto window = locked->windows.find(label);
  return window != locked->windows.end() ? window->second.host : nullptr;
}

void Runtime::dispatch(ipc::Request request, SecurityContext context) {
  auto reply_owner = context.owner;
  dispatch_to(std::move(request), std::move(context), std::move(reply_owner));
}

void Runtime::dispatch_to(ipc::Request request, SecurityContext context,
                          std::optional<WindowOwner> reply_owner) {
  std::optional<ipc::Outcome> answer;
  std::optional<ResourceEntry> closed_resource;
  {
    auto locked = path_.state->lock();
    auto& state = *locked;
    const auto& caller = context.owner;
    auto parent = root_token_.token();
    if (state.shutting_down) {
      answer = ipc::error("Async runtime shutting down");
    } else if (caller && !state.is_open(*caller)) {
      log::debug(
          log_target, "request from a closed window generation",
          {{"window", caller->label}, {"generation", caller->generation}, {"id", request.id}});
      answer = ipc::error("Window closed");
    } else {
      if (caller) parent = state.windows.find(caller->label)->second.token.token();
      answer = admit(state, request, context, reply_owner, parent, closed_resource);
    }
  }
  closed_resource.reset();
  if (answer)
    path_.deliver(
        {.owner = std::move(reply_owner), .id = request.id, .outcome = std::move(*answer)});
}

std::optional<ipc::Outcome> Runtime::admit(State& state, ipc::Request& request,
                                           const SecurityContext& context,
                                           const std::optional<WindowOwner>& reply_owner,
                                           const async::CancelToken& parent,
                                           std::optional<ResourceEntry>& closed_resource) {
  const auto& caller = context.owner;
  if (request.cmd == "plugin:resources|close") {
    return close_resource(state, caller, request.params, closed_resource);
  }
  if (request.cmd == "__ravu:channel-payload") return take_payload(state, caller, request.params);
  if (!allowed(context, request.cmd)) {
    log::warn(log_target, "command denied by security policy",
              {{"cmd", request.cmd}, {"window", caller ? caller->label : std::string()}});
    return coded_error("Command denied by security policy", ipc::ErrorCode::command_denied);
  }
  if (auto answer = middleware_.run(request)) {
    if (*answer) return std::move(**answer);
    return ipc::error(std::move(answer->error()));
  }
  auto command = commands_.find(request.cmd);
  if (command == commands_.end()) {
    return coded_error("Command not found", ipc::ErrorCode::command_not_found);
  }

  async::CancelSource token(parent);
  const std::uint64_t serial = ++state.last_request_serial;
  state.requests.insert_or_assign(RequestId{reply_owner, request.id},
                                  PendingRequest{.token = token, .serial = serial});
  RequestContext request_context{.window_host = caller ? window_host(state, *caller) : nullptr,
                                 .security = context};
  for (auto& owner : state.open_owners()) {
    request_context.open_window_labels.push_back(std::move(owner.label));
  }
  if (caller) {
    request_context.window_target = WindowTarget{.owner = *caller, .state = path_.state};
    if (auto host = path_.sender.host()) {
      request_context.channel_target = ChannelTarget{.owner = *caller, .sender = std::move(*host)};
    }
  }
  auto job = std::make_shared<RequestJob>(RequestJob{.request = std::move(request),
                                                     .reply_owner = reply_owner,
                                                     .handler = command->second,
                                                     .token = std::move(token),
                                                     .serial = serial,
                                                     .path = path_,
                                                     .timeout = limits_.command_timeout,
                                                     .context = std::move(request_context),
                                                     .tracked = tracker_.track()});
  executor_.spawn(run_request(std::move(job))).detach();
  return std::nullopt;
}

async::Task<void> Runtime::run_request(std::shared_ptr<RequestJob> job) {
  auto id = job->request.id;
  auto& clock = async::Runtime::current()->clock();
  std::optional<async::Clock::Instant> started;
  diagnostics::ActiveGuard in_flight;
  if (diagnostics::recording()) {
    in_flight = diagnostics::enter(command_kind, job->request.cmd, 0, 0);
    started = clock.now();
  }
  ipc::Outcome outcome;
  std::string_view label;
  try {
    request_context.set(job->context);
    auto first = co_await async::first_of((*job->handler)(std::move(job->request.params)),
                                          stop_signal(job->token.token(), job->timeout));
    if (first.index() == 0) {
      auto& result = std::get<0>(first);
      label = result ? "ok" : "error";
      outcome = result ? ipc::Outcome(std::move(*result)) : ipc::error(std::move(result.error()));
    } else if (std::get<1>(first) == Stop::cancelled) {
      log::debug(log_target, "request cancelled", {{"id", id}});
      label = "cancelled";
      outcome = ipc::error("Request cancelled");
    } else {
      log::warn(log_target, "command timed out",
                {{"id", id},
                 {"command_timeout",
                  std::chrono::duration_cast<std::chrono::milliseconds>(*job->timeout).count()}});
      label = "timeout";
      outcome = ipc::error("Command timed out");
    }
  } catch (const async::Cancelled&) {
    // The runtime underneath is going away; the caller is answered all the same.
    label = "cancelled";
    outcome = ipc::error("Request cancelled");
  } catch (...) {
    diagnostics::report_panic(std::format("command handler {}", job->request.cmd),
                              std::current_exception());
    log::error(log_target, "command handler panicked", {{"id", id}});
    label = "panic";
    outcome = ipc::error("Command handler panicked");
  }
  if (started) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - *started);
    diagnostics::record_command(job->request.cmd, static_cast<std::uint64_t>(elapsed.count()),
                                label);
  }
  in_flight = {};
  {
    auto locked = job->path.state->lock();
    auto pending = locked->requests.find(RequestId{job->reply_owner, id});
    if (pending != locked->requests.end() && pending->second.serial == job->serial) {
      locked->requests.erase(pending);
    }
  }
  job->path.deliver({.owner = job->reply_owner, .id = id, .outcome = std::move(outcome)});
}

async::Task<CommandResult> Runtime::invoke(SecurityContext context, std::string cmd,
                                           json::Value params, async::CancelToken token) {
  std::uint64_t id = 0;
  {
    auto locked = path_.state->lock();
    if (locked->last_request_id == std::numeric_limits<std::uint64_t>::max()) {
      co_return std::unexpected(std::string("Request id exhausted"));
    }
    id = ++locked->last_request_id;
  }
  WindowOwner reply_owner{.label = "", .generation = id, .origin = OwnerOrigin::native_invoke};
  RequestId request_id{reply_owner, id};
  auto [sender, receiver] = async::oneshot::channel<ipc::Response>();
  auto registration = register_response_waiter(
      request_id, [sender = std::move(sender), id](ipc::Response response) mutable {
        if (!sender.send(std::move(response))) {
          log::debug(log_target, "native invocation dropped before its response", {{"id", id}});
        }
      });
  auto caller = context.owner;
  dispatch_to({.id = id, .cmd = std::move(cmd), .params = std::move(params)}, std::move(context),
              reply_owner);

  std::optional<ipc::Response> response;
  bool cancelled = false;
  try {
    auto first = co_await async::first_of(receiver.receive(), until_cancelled(token));
    if (first.index() == 0) {
      response = std::move(std::get<0>(first));
    } else {
      cancelled = true;
    }
  } catch (const async::Cancelled&) {
    cancel_request(request_id);
    throw;
  }
  if (!response) response = receiver.try_receive();
  if (response) {
    if (response->outcome) co_return std::move(*response->outcome);
    auto& message = response->outcome.error().message;
    if (message == "Request cancelled" && caller && !is_window_live(*caller)) {
      co_return std::unexpected(std::string("Window closed"));
    }
    co_return std::unexpected(std::move(message));
  }
  if (cancelled) cancel_request(request_id);
  co_return std::unexpected(std::string("Window closed"));
}

PendingResponseWaiter Runtime::register_response_waiter(RequestId id, ResponseWaiter waiter) {
  ResponseWaiter replaced;
  {
    auto locked = path_.state->lock();
    auto [slot, inserted] = locked->waiters.try_emplace(id);
    if (!inserted) replaced = std::move(slot->second);
    slot->second = std::move(waiter);
  }
  if (replaced) {
    log::warn(log_target, "duplicate response waiter replaced",
              {{"id", id.id}, {"window", id.owner ? id.owner->label : std::string()}});
    replaced({.owner = id.owner, .id = id.id, .outcome = ipc::error("Duplicate request id")});
  }
  return PendingResponseWaiter(std::move(id), path_.state);
}

void Runtime::cancel_request(const RequestId& id) {
  std::optional<PendingRequest> removed;
  {
    auto locked = path_.state->lock();
    auto request = locked->requests.find(id);
    if (request == locked->requests.end()) return;
    removed.emplace(std::move(request->second));
    locked->requests.erase(request);
  }
  log::debug(log_target, "cancelling request",
             {{"id", id.id}, {"window", id.owner ? id.owner->label : std::string()}});
  removed->token.cancel();
}

void Runtime::reply(std::optional<WindowOwner> owner, std::uint64_t id, ipc::Outcome outcome) {
  path_.deliver({.owner = std::move(owner), .id = id, .outcome = std::move(outcome)});
}

std::optional<ipc::Response> Runtime::deliver_response(ipc::Response response) {
  ResponseWaiter waiter;
  {
    auto locked = path_.state->lock();
    auto registered = locked->waiters.find(RequestId{response.owner, response.id});
    if (registered == locked->waiters.end()) return response;
    waiter = std::move(registered->second);
    locked->waiters.erase(registered);
  }
  waiter(std::move(response));
  return std::nullopt;
}

async::Task<std::expected<void, ResponsesLost>> Runtime::shutdown() {
  std::vector<ResourceEntry> resources;
  std::vector<ChannelPayload> payloads;
  {
    auto locked = path_.state->lock();
    locked->shutting_down = true;
    tracker_.close();
    payloads = std::exchange(locked->channel_payloads, {});
    resources = locked->resources.take_all();
  }
  resources.clear();
  if (!limits_.shutdown_grace) {
    co_await tracker_.wait();
  } else {
    auto first = co_await async::first_of(tracker_.wait(), async::sleep(*limits_.shutdown_grace));
    if (first.index() == 1) {
      log::warn(log_target, "shutdown grace elapsed; cancelling in-flight requests",
                {{"in_flight", tracker_.live()}});
      root_token_.cancel();
      co_await tracker_.wait();
    }
  }
  if (auto count = path_.lost->load(); count > 0) co_return std::unexpected(ResponsesLost{count});
  co_return std::expected<void, ResponsesLost>();
}

EventEmitter Runtime::event_emitter() const {
  return EventEmitter(events_, path_.state, path_.sender.host());
}

}  // namespace ravu::runtime
