#pragma once

// Internal to the client: the thread that runs a client's transfers on one curl multi handle.
// Included only by the client's .cpp files.

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::http::client::detail {

class Transfer;

// Owns the multi handle, its connection cache and the thread that drives it. Transfers are
// handed over and taken back through a queue of commands, so every member may be called from any
// thread; curl itself is touched only on the driver's thread.
class Driver {
 public:
  Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ~Driver();

  void add(std::shared_ptr<Transfer> transfer);
  void remove(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);

  // Ends the transfers still open, which fail as cancelled, and the thread. Later transfers fail
  // at once. Must not be called on the driver's thread.
  void stop();

 private:
  enum class Action { add, remove, resume };
  struct Command {
    Action action;
    std::shared_ptr<Transfer> transfer;
  };

  void post(Command command);
  void run();
  void close_all();
  void apply(Command& command);
  void take_out(Transfer& transfer);
  void collect_finished();
  int wait_milliseconds();

  void* multi_ = nullptr;
  std::mutex mutex_;
  std::vector<Command> commands_;                                     // guarded by mutex_
  bool stopping_ = false;                                             // guarded by mutex_
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> running_;  // the driver's alone
  std::thread thread_;
};

}  // namespace platform::http::client::detail
