#pragma once

// Asio inside tasks. This header brings in Asio, so only .cpp files of the platform library (and
// its tests) include it; no header of ours may include it.
//
//   auto strand = asio_bridge::make_strand();
//   asio::ip::tcp::socket socket(strand);
//   auto [error, size] = co_await socket.async_read_some(buffer, asio_bridge::use_task);
//
// A cancelled task ends its pending operation through the operation's cancellation slot and then
// throws Cancelled; the operation's buffers stay valid until it has completed.

#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/runtime_core.hpp"

namespace platform::async::asio_bridge {

namespace asio = boost::asio;

using Strand = asio::strand<asio::io_context::executor_type>;

// A new strand on the runtime's event loop: the executor to build a socket, timer or stream on.
// The operations of objects built on one strand, their completions and their cancellation are
// serialised there, which is what makes cancellation from another thread safe.
Strand make_strand(Runtime& runtime);
// The same for the runtime of the running task.
Strand make_strand();

// The completion token that makes an Asio operation something a task awaits. The await gives
// nothing, the one completion value, or a tuple of them, as the operation's signature says.
struct UseTask {};
inline constexpr UseTask use_task{};

namespace detail {

template <class... Args>
struct Operation {
  std::optional<std::tuple<std::decay_t<Args>...>> result;
  asio::cancellation_signal signal;
  // These three are touched only on the operation's strand.
  bool started = false;
  bool cancel_requested = false;
  // Set once the operation has completed: a cancellation that comes later must not reach the
  // object it ran on, which the resumed task may already have destroyed.
  bool finished = false;
  std::shared_ptr<async::detail::TaskCore> task;
  std::coroutine_handle<> awaiting;
};

template <class... Args>
class Handler {
 public:
  using cancellation_slot_type = asio::cancellation_slot;

  explicit Handler(std::shared_ptr<Operation<Args...>> operation)
      : operation_(std::move(operation)) {}

  cancellation_slot_type get_cancellation_slot() const noexcept {
    return operation_->signal.slot();
  }

  template <class... Given>
  void operator()(Given&&... given) {
    operation_->finished = true;
    operation_->result.emplace(std::forward<Given>(given)...);
    auto task = std::move(operation_->task);
    task->resume(operation_->awaiting);
  }

 private:
  std::shared_ptr<Operation<Args...>> operation_;
};

template <class Executor, class... Args>
struct CancelOperation {
  std::shared_ptr<Operation<Args...>> operation;
  Executor executor;

  void operator()() const noexcept {
    asio::post(executor, [operation = operation] {
      operation->cancel_requested = true;
      if (operation->started && !operation->finished) {
        operation->signal.emit(asio::cancellation_type::all);
      }
    });
  }
};

template <class Initiation>
concept KnowsItsExecutor = requires(Initiation& initiation) { initiation.get_executor(); };

template <class Initiation>
struct ExecutorOf {
  using type = asio::any_io_executor;
};
template <KnowsItsExecutor Initiation>
struct ExecutorOf<Initiation> {
  using type = decltype(std::declval<Initiation&>().get_executor());
};

template <class Initiation, class InitArgs, class... Args>
class Awaitable {
 public:
  using Executor = typename ExecutorOf<Initiation>::type;

  Awaitable(Initiation initiation, InitArgs arguments)
      : initiation_(std::move(initiation)), arguments_(std::move(arguments)) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> awaiting) {
    static_assert(KnowsItsExecutor<Initiation>, "the operation must say on which executor it runs");
    auto& task = async::detail::require_task("an Asio operation outside a task");
    if (task.cancel().cancelled()) return false;
    operation_ = std::make_shared<Operation<Args...>>();
    operation_->task = task.shared_from_this();
    operation_->awaiting = awaiting;
    Executor executor = initiation_.get_executor();
    cancel_.emplace(task.cancel().token().native(),
                    CancelOperation<Executor, Args...>{operation_, executor});
    asio::post(executor, [operation = operation_, initiation = std::move(initiation_),
                          arguments = std::move(arguments_)]() mutable {
      operation->started = true;
      std::apply(
          [&](auto&&... given) {
            std::move(initiation)(Handler<Args...>(operation), std::move(given)...);
          },
          std::move(arguments));
      if (operation->cancel_requested) operation->signal.emit(asio::cancellation_type::all);
    });
    return true;
  }

  auto await_resume() {
    cancel_.reset();
    if (!operation_ ||
        async::detail::require_task("an Asio operation outside a task").cancel().cancelled())
      throw Cancelled();
    auto& result = *operation_->result;
    if constexpr (sizeof...(Args) == 0) {
      return;
    } else if constexpr (sizeof...(Args) == 1) {
      return std::get<0>(std::move(result));
    } else {
      return std::move(result);
    }
  }

 private:
  Initiation initiation_;
  InitArgs arguments_;
  std::shared_ptr<Operation<Args...>> operation_;
  std::optional<std::stop_callback<CancelOperation<Executor, Args...>>> cancel_;
};

}  // namespace detail
}  // namespace platform::async::asio_bridge

template <class... Args>
struct boost::asio::async_result<platform::async::asio_bridge::UseTask, void(Args...)> {
  template <class Initiation, class... InitArgs>
  static auto initiate(Initiation&& initiation, platform::async::asio_bridge::UseTask,
                       InitArgs&&... arguments) {
    using Arguments = std::tuple<std::decay_t<InitArgs>...>;
    return platform::async::asio_bridge::detail::Awaitable<std::decay_t<Initiation>, Arguments,
                                                           Args...>(
        std::forward<Initiation>(initiation), Arguments(std::forward<InitArgs>(arguments)...));
  }
};
