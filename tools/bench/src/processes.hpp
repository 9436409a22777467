#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/src/error.hpp"

// The child processes that the window rows start, and what /proc tells of them.
namespace zarno::bench {

using Environment = std::vector<std::pair<std::string, std::string>>;

// A started program, with its standard output and error in `log`. Killed with SIGKILL when it
// goes unless it has ended. For one thread.
class Child {
 public:
  // Starts `command` (its first word a path, or a name looked up on PATH) with the benchmark's
  // own environment and `environment` over it; `pass`, when given, is its descriptor 3.
  static Result<Child> start(const std::vector<std::string>& command,
                             const Environment& environment, const std::filesystem::path& log,
                             int pass = -1);
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // Sends the signal and waits up to `limit` for the end; whether it ended in time.
  bool stop(int signal, std::chrono::milliseconds limit);
  // Waits up to `limit` for the end; its exit status, or none while it runs.
  std::optional<int> wait(std::chrono::milliseconds limit);

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// The process and every process below it that runs now.
std::vector<pid_t> process_tree(pid_t root);
// The processor time, in seconds, that the tree has used so far.
double processor_seconds(pid_t root);
// The resident memory of the tree, in megabytes (10^6 bytes).
double resident_megabytes(pid_t root);

}  // namespace zarno::bench
