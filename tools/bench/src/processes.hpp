#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/src/error.hpp"
#include "platform/tests/support/child.hpp"

// The child processes that the window rows start, and what /proc tells of them.
namespace zarno::bench {

using Environment = std::vector<std::pair<std::string, std::string>>;
using platform::Child;

// Starts `command` (its first word a path, or a name looked up on PATH) with the benchmark's own
// environment, less WAYLAND_DISPLAY, and `environment` over it; its standard output and error are
// appended to `log`, and `pass`, when given, is its descriptor 3.
Result<Child> start_child(const std::vector<std::string>& command, const Environment& environment,
                          const std::filesystem::path& log, int pass = -1);

// The process and every process below it that runs now.
std::vector<pid_t> process_tree(pid_t root);
// The processor time, in seconds, that the tree has used so far.
double processor_seconds(pid_t root);
// The resident memory of the tree, in megabytes (10^6 bytes).
double resident_megabytes(pid_t root);

}  // namespace zarno::bench
