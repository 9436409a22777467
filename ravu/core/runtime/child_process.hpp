#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"

// Desktop programs run as child processes: looked up on the search path, given their arguments one
// by one (never through a shell), with the process's environment and any variables set over it,
// and waited for. Each function
// blocks the calling thread until the child has exited, so callers run them on the blocking pool.
// Any thread may call them.
namespace ravu::process {

// How a child ended.
struct ExitStatus {
  std::optional<int> code;    // when it exited
  std::optional<int> signal;  // when a signal ended it

  bool success() const { return code == 0; }
  // "exit status: 3" or "signal: 9 (SIGKILL)".
  std::string text() const;
};

// Told the process id of a child as soon as it has started, on the thread that started it, before
// the wait for it begins.
using Started = std::function<void(int pid)>;

// A started child that another thread may ask to end while it is waited for. The handle keeps to
// that one process: once the child has been waited for, asking it to end reaches nothing, not
// even a process that has taken its id since. Any thread.
class Child {
 public:
  // `pid` is a child of this process that has not been waited for yet, as a Started callback
  // is told it.
  explicit Child(int pid);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }
  // Asks the child to end (SIGTERM), noting first that it was asked.
  void end();
  // Whether `end` was called; after the wait it tells a child ended by `end` from one that a
  // signal from elsewhere ended.
  bool asked_to_end() const { return asked_to_end_.load(); }

 private:
  int pid_;
  int handle_;  // a process descriptor; -1 when the system gave none, and then nothing is sent
  std::atomic<bool> asked_to_end_{false};
};

// Variables that a child gets set over the environment it inherits.
using Environment = std::vector<std::pair<std::string, std::string>>;

// The entries ("NAME=value") of a child's environment: this process's own when `inherit`, with
// each of `over` in place of an entry of its name.
std::vector<std::string> child_environment(const Environment& over, bool inherit = true);

// Runs the program with its standard output and standard error sent to the null device and its
// standard input inherited. Fails with the system's error when it cannot be started.
Result<ExitStatus> run_silently(std::string_view program, std::span<const std::string> arguments,
                                const Started& started = {}, const Environment& environment = {});

// What a child wrote, with its status. A stream longer than the limit is cut at one byte past it,
// so that the caller can tell it overflowed.
struct Captured {
  ExitStatus status;
  std::string output;
  std::string errors;
};

// Runs the program with an empty standard input, capturing its standard output and standard error
// up to `limit` + 1 bytes each (the rest is read and dropped so the child can finish).
Result<Captured> run_capturing(std::string_view program, std::span<const std::string> arguments,
                               std::size_t limit, const Started& started = {},
                               const Environment& environment = {});

}  // namespace ravu::process
