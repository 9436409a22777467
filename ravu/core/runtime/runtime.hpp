#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/cancel.hpp"
#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/delivery.hpp"
#include "ravu/core/runtime/ipc.hpp"
#include "ravu/core/runtime/middleware.hpp"
#include "ravu/core/runtime/state.hpp"
#include "ravu/core/runtime/tracker.hpp"

namespace ravu::runtime {

class EventBus;
class EventEmitter;

struct RuntimeLimits {
  // The longest a command handler may run; none lets it run until cancelled.
  std::optional<async::Clock::Duration> command_timeout;
  // How long shutdown waits for requests in flight before cancelling them; none waits for them.
  std::optional<async::Clock::Duration> shutdown_grace;
};

// What a command answers: a JSON result or an error message.
using CommandResult = std::expected<json::Value, std::string>;

// A command's failure, with the text its caller reads.
inline std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// A command of the command table: called on any worker thread with the request's parameters
// (null when the request had none), it gives the computation that answers it.
using CommandFunction = std::function<async::Task<CommandResult>(json::Value)>;
using CommandHandler = std::shared_ptr<const CommandFunction>;
// A command that answers at once.
using SyncCommand = std::function<CommandResult(const json::Value&)>;

// A refused registration: the name is taken, and the first registration stays in force.
enum class RegisterError { duplicate };

// "command already registered".
std::string_view text(RegisterError error);

// What shutdown reports when responses found the delivery channel closed.
struct ResponsesLost {
  std::uint64_t count = 0;

  // "N response(s) were lost: the response receiver closed before shutdown completed".
  std::string text() const;
};

// The registration of a response waiter: dropping it removes the waiter, uncalled, unless the
// response took it first.
class PendingResponseWaiter {
 public:
  PendingResponseWaiter(RequestId id, std::shared_ptr<SharedState> state);
  PendingResponseWaiter(PendingResponseWaiter&&) noexcept = default;
  PendingResponseWaiter& operator=(PendingResponseWaiter&&) = delete;
  ~PendingResponseWaiter();

 private:
  RequestId id_;
  std::shared_ptr<SharedState> state_;
};

// The command runtime of the framework: one per process, built by the run routine before the
// first window opens. Every command call, from a page or from native code, goes through it: it
// keeps the window table, admits, runs and answers requests, and shuts them down. The command
// table and the middleware are filled on the building thread before the runtime is shared; after
// that every member may be called from any thread. Request tasks run on the given asynchronous
// runtime, which must outlive this one.
class Runtime {
 public:
  Runtime(RuntimeLimits limits, DeliverySender delivery, async::Runtime& executor);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // The command table. Names are not checked here: they come from code only.
  std::expected<void, RegisterError> register_async(std::string name, CommandFunction function);
  std::expected<void, RegisterError> register_sync(std::string name, SyncCommand function);
  std::expected<void, RegisterError> insert(std::string name, CommandHandler handler);
  bool has_command(std::string_view name) const;

  // Opens a window under the label and gives its page's owner. A label that is open already
  // keeps its entry and its owner, and the given host is released.
  WindowOwner open(std::string label, std::shared_ptr<WindowHost> host);
  // Forgets the window: its requests are cancelled, and its page listeners, parked payloads,
  // resources and channels are removed. Nothing happens for a label that is not open.
  void close_window(std::string_view label);
  // Sets whether the owner's window holds its close; nothing for a stale owner.
  void hold_close(const WindowOwner& owner, bool hold);
  bool should_prevent_close(const WindowOwner& owner);
  // Whether the owner is a page of the window open under its generation.
  bool is_window_live(const WindowOwner& owner);
  // Says that the host's loop has ended: the windows are about to close, and shutting_down()
  // answers true from now on.
  void begin_closing();
  // Whether the framework is closing (begin_closing) or shutdown() has begun: from then on no
  // window takes new work.
  bool shutting_down();
  std::shared_ptr<WindowHost> window_host_for(const WindowOwner& owner);
  std::shared_ptr<WindowHost> window_host_for_label(std::string_view label);

  // Admits a page's request and answers it later, with a response addressed to its caller.
  void dispatch(ipc::Request request, SecurityContext context);
  // The same, with the response addressed to `reply_owner`.
  void dispatch_to(ipc::Request request, SecurityContext context,
                   std::optional<WindowOwner> reply_owner);
  // Runs a command for native code and gives its result or error message. Cancelling `token`
  // ends the call at once with "Window closed". Every call returns exactly once, also when the
  // handler fails, its window closes or the runtime shuts down; the answer is handed over
  // directly, so it does not depend on the host's delivery task. The runtime must outlive the
  // call.
  async::Task<CommandResult> invoke(SecurityContext context, std::string cmd, json::Value params,
                                    async::CancelToken token = {});
  // Registers the callable that the response with this id is handed to.
  PendingResponseWaiter register_response_waiter(RequestId id, ResponseWaiter waiter);
  // Cancels the request, which then answers "Request cancelled"; an unknown id does nothing.
  void cancel_request(const RequestId& id);

  // Queues a response that the caller makes itself.
  void reply(std::optional<WindowOwner> owner, std::uint64_t id, ipc::Outcome outcome);
  // Hands the response to its native waiter and gives nothing, or gives it back for a page.
  std::optional<ipc::Response> deliver_response(ipc::Response response);
  // Stops admitting, waits for the requests in flight (for the grace, when there is one),
  // cancels the rest and waits for their answers. Fails when responses were lost at any time.
  // Runs as a task on any runtime; the run routine bounds it with its own overall limit.
  async::Task<std::expected<void, ResponsesLost>> shutdown();

  EventEmitter event_emitter() const;
  const std::shared_ptr<EventBus>& events() const { return events_; }
  const std::shared_ptr<SharedState>& state() const { return path_.state; }
  const DeliverySender& delivery() const { return path_.sender; }
  middleware::MiddlewareChain& middleware() { return middleware_; }
  const RuntimeLimits& limits() const { return limits_; }
  std::uint64_t lost() const { return path_.lost->load(); }

 private:
  struct RequestJob;

  // The checks after the window check, under the state's lock: an answer, or nothing when the
  // request was admitted and its task started.
  std::optional<ipc::Outcome> admit(State& state, ipc::Request& request,
                                    const SecurityContext& context,
                                    const std::optional<WindowOwner>& reply_owner,
                                    const async::CancelToken& parent,
                                    std::optional<ResourceEntry>& closed_resource);
  static async::Task<void> run_request(std::shared_ptr<RequestJob> job);

  RuntimeLimits limits_;
  ResponsePath path_;
  async::Runtime& executor_;
  middleware::MiddlewareChain middleware_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
  TaskTracker tracker_;
  async::CancelSource root_token_;
  std::shared_ptr<EventBus> events_;
};

// Registers the page commands of the framework core: the event commands and the channel close
// command. Stops at the first name that is taken.
std::expected<void, RegisterError> register_webview_commands(Runtime& runtime);

}  // namespace ravu::runtime
