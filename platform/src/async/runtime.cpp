/*
 * Runs tasks as handlers posted to one Asio io_context, on worker threads or on the thread that
 * drives it, and blocking jobs on a separate pool. Starting a task counts it as live and posts its
 * root frame; later resumptions go through the same queue, and a thread-local names the task for
 * as long as its frame runs. Shutdown cancels the root, waits for the live count to reach zero,
 * and then stops the threads.
 */
#include "platform/src/async/runtime.hpp"

#include <format>

#include <boost/asio/post.hpp>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime_core.hpp"
#include "platform/src/thread_name.hpp"

namespace platform::async {

namespace detail {

namespace {

thread_local TaskCore* running_task = nullptr;

// Marks the task as the running one for the length of a resumption.
class Running {
 public:
  // Resumptions can nest on one thread: a task that destroys another runtime without workers
  // drives that runtime's tasks from inside its own frame. The outer task is put back afterwards.
  explicit Running(TaskCore* task) noexcept : outer_(std::exchange(running_task, task)) {}
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() { running_task = outer_; }

 private:
  TaskCore* outer_;
};

}  // namespace

// A limit of 0 becomes 1, since with no thread allowed a queued job would never run.
BlockingPool::BlockingPool(std::string name, std::size_t limit)
    : name_(std::move(name)), limit_(std::max<std::size_t>(limit, 1)) {}

BlockingPool::~BlockingPool() { stop(); }

void BlockingPool::submit(std::move_only_function<void()> work) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(work));
  // A woken thread counts as idle until it takes the lock again, so a job only has a thread of
  // its own while the queue holds no more jobs than there are idle threads.
  if (queue_.size() <= idle_) {
    wake_.notify_one();
  } else if (threads_.size() < limit_) {
    // With one idle thread and two quick jobs, the first wakes it and the second, making 2 queued
    // against 1 idle, starts a thread. At the limit the job stays queued until a busy thread
    // returns to the queue.
    threads_.emplace_back([this] { serve(); });
    name_thread(threads_.back(), name_ + "-blocking");
  }
}

void BlockingPool::stop() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // Taken out so that the joins run without the mutex, which serve needs to finish, and so that
    // a second stop finds nothing to join.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) thread.join();
}

void BlockingPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) return;
      ++idle_;
      wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      continue;
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // Whatever the work held goes before the next one starts.
    lock.lock();
  }
}

RuntimeCore::RuntimeCore(Runtime& owner, Runtime::Options options)
    : owner_(owner),
      name_(std::move(options.name)),
      clock_(options.clock ? std::move(options.clock) : system_clock()),
      keep_running_(io_.get_executor()),
      blocking_(name_, options.blocking_threads) {
  // The threads start in the body, once all the members they may touch are built.
  for (std::size_t i = 0; i < options.threads; ++i) {
    workers_.emplace_back([this] { io_.run(); });
    name_thread(workers_.back(), name_);
  }
}

RuntimeCore::~RuntimeCore() { shut_down(); }

void RuntimeCore::resume(std::shared_ptr<TaskCore> task, std::coroutine_handle<> frame) {
  // Posting never runs the frame inside this call, and the captured pointer keeps the task's core
  // alive while it runs.
  boost::asio::post(io_, [task = std::move(task), frame] {
    Running running(task.get());
    frame.resume();
  });
}

void RuntimeCore::task_started() noexcept {
  std::lock_guard lock(live_mutex_);
  ++live_;
}

void RuntimeCore::task_ended() noexcept {
  std::lock_guard lock(live_mutex_);
  if (--live_ == 0) live_changed_.notify_all();
}

void RuntimeCore::drive(const std::function<bool()>& done) {
  while (!done()) {
    // The work guard makes this block while nothing is queued; 0 means that the context was
    // stopped.
    if (io_.run_one() == 0) return;
  }
}

void RuntimeCore::shut_down() {
  // Such a task would wait for its own end.
  if (auto* task = current_task(); task != nullptr && &task->runtime() == this) {
    panic("a runtime shut down from one of its own tasks");
  }
  root_.cancel();
  auto none_live = [this] {
    std::lock_guard lock(live_mutex_);
    return live_ == 0;
  };
  if (workers_.empty()) {
    drive(none_live);
  } else {
    std::unique_lock lock(live_mutex_);
    live_changed_.wait(lock, [this] { return live_ == 0; });
  }
  // Stopping comes after the wait because cancelled tasks still need the context to run their
  // unwinding.
  keep_running_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  blocking_.stop();
}

Locals inherited_locals() {
  auto* task = current_task();
  return task ? task->locals() : Locals{};
}

void start(RuntimeCore& runtime, std::shared_ptr<TaskCore> core,
           std::coroutine_handle<> root) noexcept {
  // Counted before posting: a worker could otherwise end the task first and wrap the unsigned
  // count below zero.
  runtime.task_started();
  runtime.resume(std::move(core), root);
}

CancelToken runtime_token(RuntimeCore& runtime) noexcept { return runtime.root().token(); }

TaskCore* current_task() noexcept { return running_task; }

TaskCore& require_task(const char* what) noexcept {
  if (running_task == nullptr) panic(what);
  return *running_task;
}

}  // namespace detail

Runtime::Runtime(Options options)
    : core_(std::make_unique<detail::RuntimeCore>(*this, std::move(options))) {}

// Shuts down while core_ is still set, as unwinding tasks may reach this object through current().
Runtime::~Runtime() { core_->shut_down(); }

const std::string& Runtime::name() const noexcept { return core_->name(); }

Clock& Runtime::clock() const noexcept { return core_->clock(); }

Runtime* Runtime::current() noexcept {
  auto* task = detail::current_task();
  return task ? &task->runtime().owner() : nullptr;
}

void Runtime::drive_until_finished(detail::TaskCore& task) {
  if (detail::current_task() != nullptr) panic("block_on inside a task");
  if (core_->has_workers()) {
    task.block_until_finished();
  } else {
    core_->drive([&] { return task.finished(); });
  }
}

namespace {

struct Yield {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> frame) const {
    detail::require_task("yield_now outside a task").resume(frame);
  }
  void await_resume() const { detail::cancellation_point(); }
};

}  // namespace

Task<void> yield_now() { co_await Yield{}; }

CancelToken current_token() {
  return detail::require_task("current_token outside a task").cancel().token();
}

}  // namespace platform::async
