/*
 * Starts a program with its output going to a log, and reads from /proc what it and its
 * descendants use. Both measures walk the process tree anew at each call, then read a file per
 * process; one that ends between the two adds nothing, since a file that cannot be read counts as
 * empty.
 */
#include "tools/bench/src/processes.hpp"

#include <charconv>
#include <format>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "platform/src/files.hpp"

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;

// The fields of /proc/PID/stat after the name, which may hold blanks and brackets itself; the
// first of them (the state) is numbered 3, as the manual does.
std::vector<std::string> stat_fields(pid_t pid) {
  const std::string text = files::read(std::format("/proc/{}/stat", pid)).value_or("");
  // The last bracket closes the name: in "7 (a) b) S 1" the fields start at "S".
  const auto end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return {};
  std::istringstream rest(text.substr(end_of_name + 1));
  // Three blanks stand for the numbers 0 to 2, so that an index is the manual's number: fields[4]
  // is the parent.
  std::vector<std::string> fields{"", "", ""};
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Stops at the first character that is no part of a number, so "1234 kB" gives 1234; text that
// starts with none gives 0.
double number(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

Result<Child> start_child(const std::vector<std::string>& command, const Environment& environment,
                          const fs::path& log, int pass) {
  Child::Options options{
      .environment = environment,
      .unset = {"WAYLAND_DISPLAY"},
      .streams = {{.child = 1, .file = log, .append = true}, {.child = 2, .ours = 1}}};
  if (pass >= 0) options.streams.push_back({.child = 3, .ours = pass});
  return Child::start(command, options);
}

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Leaves out entries such as "self", whose names are not wholly a number.
    if (error != std::errc() || end != name.data() + name.size()) continue;
    const auto fields = stat_fields(pid);
    if (fields.size() > 4) children.emplace(static_cast<pid_t>(number(fields[4])), pid);
  }
  std::vector<pid_t> tree{root};
  // The tree grows while it is walked, level by level, so it goes by index: a push may move the
  // storage and break an iterator.
  for (std::size_t index = 0; index < tree.size(); ++index) {
    const auto [first, last] = children.equal_range(tree[index]);
    for (auto child = first; child != last; ++child) tree.push_back(child->second);
  }
  return tree;
}

double processor_seconds(pid_t root) {
  double ticks = 0;
  for (const auto pid : process_tree(root)) {
    const auto fields = stat_fields(pid);
    // utime and stime.
    if (fields.size() > 15) ticks += number(fields[14]) + number(fields[15]);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double resident_megabytes(pid_t root) {
  double kilobytes = 0;
  for (const auto pid : process_tree(root)) {
    std::ifstream status(std::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:"))
        kilobytes += number(line.substr(line.find_first_of("0123456789")));
    }
  }
  // The kernel's kB is 1024 bytes: 250,000 of them give 256 MB.
  return kilobytes * 1024 / 1e6;
}

}  // namespace zarno::bench
