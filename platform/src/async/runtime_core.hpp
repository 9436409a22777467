#pragma once

// The compiled side of a runtime. This header brings in Asio, so only .cpp files of the platform
// library (and its tests) include it; no header of ours may include it.

#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/src/async/cancel.hpp"
#include "platform/src/async/runtime.hpp"

namespace platform::async::detail {

// Threads for work that blocks. A thread is started when work arrives and none is idle, up to
// the limit; threads stay until the pool stops. Any thread may submit.
class BlockingPool {
 public:
  BlockingPool(std::string name, std::size_t limit);
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  ~BlockingPool();

  void submit(std::move_only_function<void()> work);
  // Runs the work already queued, then joins the threads.
  void stop();

 private:
  void serve();

  std::string name_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class RuntimeCore {
 public:
  RuntimeCore(Runtime& owner, Runtime::Options options);
  RuntimeCore(const RuntimeCore&) = delete;
  RuntimeCore& operator=(const RuntimeCore&) = delete;
  ~RuntimeCore();

  Runtime& owner() const noexcept { return owner_; }
  const std::string& name() const noexcept { return name_; }
  Clock& clock() const noexcept { return *clock_; }
  const CancelSource& root() const noexcept { return root_; }
  boost::asio::io_context& io() noexcept { return io_; }
  BlockingPool& blocking() noexcept { return blocking_; }
  bool has_workers() const noexcept { return !workers_.empty(); }

  // Resumes the frame on one of this runtime's threads, with `task` as the running task.
  void resume(std::shared_ptr<TaskCore> task, std::coroutine_handle<> frame);

  void task_started() noexcept;
  void task_ended() noexcept;

  // Runs handlers on the calling thread until `done` holds; for a runtime without workers.
  void drive(const std::function<bool()>& done);

  // Cancels every task, waits until they have ended and stops the threads.
  void shut_down();

 private:
  Runtime& owner_;
  std::string name_;
  std::shared_ptr<Clock> clock_;
  CancelSource root_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
  std::vector<std::thread> workers_;
  BlockingPool blocking_;
  std::mutex live_mutex_;
  std::condition_variable live_changed_;
  std::size_t live_ = 0;
};

}  // namespace platform::async::detail
