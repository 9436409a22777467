/*
 * Starts programs with posix_spawn and follows them to their end, so that no child outlives the
 * value that owns it. A start builds the environment, descriptors and process group, and the value
 * then tracks the process through `collect`, which both forms of `wait` call in a loop. Without a
 * group the process is reaped at once; a group's leader stays a zombie until `end`, which keeps
 * the group's number reserved for the last kill. `run_collecting` adds a pipe on top and gathers
 * the output before it waits.
 */
#include "platform/tests/support/child.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <format>
#include <map>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

// The parent's environment less `unset`, with `set` over it, as "NAME=value" words.
std::vector<std::string> environment_of(const Child::Options& options) {
  std::map<std::string, std::string, std::less<>> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // Split at the first "=", so "A=b=c" gives the name A and the value "b=c"; an entry without
    // one is dropped.
    if (equals != std::string_view::npos) {
      variables[std::string(text.substr(0, equals))] = text.substr(equals + 1);
    }
  }
  for (const auto& name : options.unset) variables.erase(name);
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::vector<std::string> words;
  words.reserve(variables.size());
  for (const auto& [name, value] : variables) words.push_back(name + "=" + value);
  return words;
}

// The pointers lead into the strings' own buffers, so `words` must outlive the result and stay
// unchanged. The null at the end is what closes argv and envp.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  out.reserve(words.size() + 1);
  for (auto& word : words) out.push_back(word.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<Child> Child::start(const std::vector<std::string>& command, const Options& options) {
  if (command.empty()) return fail("no command to start");
  auto words = command;
  auto environment = environment_of(options);
  auto argv = pointers(words);
  auto envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const auto& stream : options.streams) {
    if (stream.ours >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stream.ours, stream.child);
    } else {
      posix_spawn_file_actions_addopen(&actions, stream.child, stream.file.c_str(),
                                       O_WRONLY | O_CREAT | (stream.append ? O_APPEND : O_TRUNC),
                                       0600);
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.group) {
    // A group of 0 means one numbered by the child's own pid, which is why the constructor can
    // store the pid as the group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  const int error =
      ::posix_spawnp(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number and does not report it through errno.
  if (error != 0) {
    return fail(std::format("could not start {}: {}", command.front(), std::strerror(error)));
  }
  return Child(pid, options.group);
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child held so far is killed and reaped before its fields are overwritten; afterwards
    // `other` holds nothing that its destructor could kill.
    end();
    pid_ = std::exchange(other.pid_, -1);
    group_ = std::exchange(other.group_, 0);
    ended_leader_ = std::exchange(other.ended_leader_, -1);
    status_ = std::exchange(other.status_, {});
  }
  return *this;
}

Child::~Child() { end(); }

void Child::end() {
  if (pid_ > 0) {
    signal(SIGKILL);
    wait();
  }
  // What the leader left running in its group goes too. The ended leader is still unreaped, so
  // the group's number cannot have been given to another process meanwhile.
  if (group_ > 0) ::kill(-std::exchange(group_, 0), SIGKILL);
  // Reaped last, since this releases the number that the kill above relied on.
  if (ended_leader_ > 0) {
    while (::waitpid(ended_leader_, nullptr, 0) < 0 && errno == EINTR) {
    }
    ended_leader_ = -1;
  }
}

bool Child::running() {
  if (pid_ <= 0) return false;
  wait(0ms);
  return pid_ > 0;
}

void Child::signal(int number) const {
  // A negative number makes kill reach the whole group. Once the end was collected pid_ is -1 and
  // nothing is sent, even if members of the group still run.
  if (pid_ > 0) ::kill(group_ > 0 ? -group_ : pid_, number);
}

namespace {

// The wait status that waitpid would give for what waitid reported.
int wait_status(const siginfo_t& info) {
  switch (info.si_code) {
    case CLD_EXITED: return (info.si_status & 0xff) << 8;
    case CLD_DUMPED: return info.si_status | 0x80;
    default: return info.si_status;
  }
}

}  // namespace

bool Child::collect(bool block) {
  const int hang = block ? 0 : WNOHANG;
  if (group_ == 0) {
    int status = 0;
    const pid_t waited = ::waitpid(pid_, &status, hang);
    if (waited == pid_) {
      status_ = status;
    } else if (waited == 0 || errno == EINTR) {
      return false;
    }
    // Otherwise waited for elsewhere: it has ended, its status unknown.
    pid_ = -1;
    return true;
  }
  // A group's leader is left a zombie until the value goes (see end).
  siginfo_t info{};
  // WNOWAIT reports the end without reaping. With WNOHANG and a child still running the call
  // succeeds and leaves si_pid at 0, which is told apart below.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | hang) != 0) {
    if (errno == EINTR) return false;
    // Waited for elsewhere: its number, and so the group's, may already be another's.
    group_ = 0;
  } else if (info.si_pid == 0) {
    return false;
  } else {
    status_ = wait_status(info);
    ended_leader_ = pid_;
  }
  pid_ = -1;
  return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  // Looks before it checks the time, so a limit of 0ms still notices a child that has ended; a
  // longer wait notices the end up to about 10ms late.
  while (!collect(false)) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

int Child::wait() {
  // A blocking collect returns false only when a signal interrupted it, so the loop just tries
  // again.
  while (pid_ > 0 && !collect(true)) {
  }
  return status_.value_or(-1);
}

Result<Ran> run_collecting(const std::vector<std::string>& command, Child::Options options,
                           std::initializer_list<int> collected) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error(errno).context("make a pipe"));
  for (const int child : collected) options.streams.push_back({.child = child, .ours = ends[1]});
  auto child = Child::start(command, options);
  ::close(ends[1]);
  Ran ran;
  char bytes[4096];
  // Reading goes on to the end of the pipe before the wait, since a child that fills the pipe
  // would otherwise block and never end. The end comes only when every copy of the write end is
  // closed, ours included. After a failed start no writer is left, so the loop stops at once and
  // the error is returned below.
  for (;;) {
    const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    ran.output.append(bytes, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  if (!child) return std::unexpected(std::move(child).error());
  ran.status = child->wait();
  return ran;
}

int exit_code(int status) {
  // A status of 768 gives 3; a death by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace platform
