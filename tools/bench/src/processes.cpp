#include "tools/bench/src/processes.hpp"

#include <charconv>
#include <cstring>
#include <format>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/files.hpp"

extern char** environ;

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fields of /proc/PID/stat after the name, which may hold blanks and brackets itself; the
// first of them (the state) is numbered 3, as the manual does.
std::vector<std::string> stat_fields(pid_t pid) {
  const std::string text = files::read(std::format("/proc/{}/stat", pid)).value_or("");
  const auto end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return {};
  std::istringstream rest(text.substr(end_of_name + 1));
  std::vector<std::string> fields{"", "", ""};
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

double number(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

Result<Child> Child::start(const std::vector<std::string>& command, const Environment& environment,
                           const fs::path& log, int pass) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string_view::npos) {
      variables[std::string(text.substr(0, equals))] = text.substr(equals + 1);
    }
  }
  variables.erase("WAYLAND_DISPLAY");
  for (const auto& [name, value] : environment) variables[name] = value;
  std::vector<std::string> pairs;
  pairs.reserve(variables.size());
  for (const auto& [name, value] : variables) pairs.push_back(name + "=" + value);
  std::vector<char*> envp;
  envp.reserve(pairs.size() + 1);
  for (auto& pair : pairs) envp.push_back(pair.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (pass >= 0) posix_spawn_file_actions_adddup2(&actions, pass, 3);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return fail(std::format("could not start {}: {}", command.front(), std::strerror(error)));
  }
  return Child(pid);
}

Child::~Child() {
  if (pid_ > 0) stop(SIGKILL, 10s);
}

bool Child::stop(int signal, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return true;
  ::kill(pid_, signal);
  return wait(limit).has_value();
}

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) continue;
    const auto fields = stat_fields(pid);
    if (fields.size() > 4) children.emplace(static_cast<pid_t>(number(fields[4])), pid);
  }
  std::vector<pid_t> tree{root};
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
  return kilobytes * 1024 / 1e6;
}

}  // namespace zarno::bench
