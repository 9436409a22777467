#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/src/error.hpp"

namespace platform {

// What one of the child's descriptors becomes: a copy of `ours`, or else `file` opened for
// writing, created when missing and emptied unless it is appended to.
struct ChildStream {
  int child = -1;
  int ours = -1;
  std::filesystem::path file;
  bool append = false;
};

// How a child starts.
struct ChildOptions {
  // Set over the parent's environment, from which the names in `unset` are taken out first.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> unset;
  // Made in this order, so that a stream may copy a descriptor that an earlier one made.
  std::vector<ChildStream> streams;
  // In a process group of its own, which `signal` and the kill at the end reach whole.
  bool group = false;
};

// A program that a test or the benchmark starts. It is killed with SIGKILL, and waited for, when
// the value goes unless it has ended; so is what is left of its group, even once it has ended. For
// one thread, but for `signal`.
class Child {
 public:
  using Stream = ChildStream;
  using Options = ChildOptions;

  // Starts `command`, its first word a path or a name looked up on PATH.
  static Result<Child> start(const std::vector<std::string>& command, const Options& options = {});
  Child(Child&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        group_(std::exchange(other.group_, 0)),
        ended_leader_(std::exchange(other.ended_leader_, -1)),
        status_(std::exchange(other.status_, {})) {}
  Child& operator=(Child&& other) noexcept;
  ~Child();

  // The process id while it runs or has not been waited for; -1 after.
  pid_t pid() const { return pid_; }
  // Whether it still runs; one that has ended is waited for.
  bool running();
  // Sends the signal, to the whole group when it has one, unless it has been waited for.
  void signal(int number) const;
  // Waits up to `limit` for the end; its wait status as waitpid gives it, or none while it runs
  // (or when the status was taken by another wait).
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Waits for the end however long it takes; its wait status, or -1 when another wait took it.
  int wait();

 private:
  Child(pid_t pid, bool group) : pid_(pid), group_(group ? pid : 0) {}
  void end();
  // Takes the end of the process if it has ended, waiting for it with `block`; whether it has.
  bool collect(bool block);

  pid_t pid_ = -1;
  // The id of its process group, which outlives the wait for the leader; 0 without one.
  pid_t group_ = 0;
  // A group's leader that has ended and was waited for, left unreaped until the value goes, so
  // that its number, the group's, is not given to another process while the group may be killed.
  pid_t ended_leader_ = -1;
  std::optional<int> status_;
};

// A program run to its end: its wait status and what it wrote on the descriptor collected.
struct Ran {
  int status = 0;
  std::string output;
};

// Starts `command` with `options`, reads what it writes on the descriptors `collected` (1, 2 or
// both, into one text) until every writer has closed them, then waits for the program's end.
Result<Ran> run_collecting(const std::vector<std::string>& command, Child::Options options,
                           std::initializer_list<int> collected);

// The exit status in a wait status, or 128 and the number of the signal that ended the process,
// as a shell gives it.
int exit_code(int status);

}  // namespace platform
