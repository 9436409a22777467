/*
 * Starts programs with posix_spawnp and blocks until they are reaped. Both run functions set up
 * file actions for the child's standard streams, spawn, report the process id, and end in
 * wait_for; run_capturing also reads two pipes to their end in between. The id is reported before
 * the wait because an unreaped child keeps its id, so a Child built in that callback opens its
 * handle on the right process.
 */
#include "ravu/core/runtime/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <format>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ravu::process {
namespace {

// Sole owner of a descriptor, with -1 for none. drain relies on this: a reset pipe reads as -1,
// which ends its loop.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Not copyable, since two copies would destroy the same actions.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Program "ls" with argument "-l" gives argv {"ls", "-l", null}. The arrays only point into name,
// arguments and entries, which all have to live until posix_spawnp returns.
Result<pid_t> spawn(std::string_view program, std::span<const std::string> arguments,
                    FileActions& actions, const Environment& over) {
  const std::string name(program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto entries = over.empty() ? std::vector<std::string>() : child_environment(over);
  std::vector<char*> environment;
  for (const auto& entry : entries) environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not through errno. With no variables to set, the
  // process's own environ is passed on unchanged.
  if (const int error = posix_spawnp(&pid, name.c_str(), actions.get(), nullptr, argv.data(),
                                     over.empty() ? environ : environment.data());
      error != 0) {
    return fail(os_error(error));
  }
  return pid;
}

Result<ExitStatus> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled by this thread can interrupt the wait, and giving up then would leave the
    // child unreaped.
    if (errno != EINTR) return fail(os_error(errno));
  }
  // Without WUNTRACED a merely stopped child is not reported, so the status is either a signal or
  // an exit: exit(3) gives code 3, SIGKILL gives signal 9.
  if (WIFSIGNALED(status)) return ExitStatus{std::nullopt, WTERMSIG(status)};
  return ExitStatus{WEXITSTATUS(status), std::nullopt};
}

Result<std::pair<Fd, Fd>> make_pipe() {
  int ends[2];
  // Close-on-exec keeps the ends out of other programs started meanwhile; a write end inherited
  // there would hold back the end of the stream. The duplicates made by dup2 in the child do not
  // carry the flag.
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error(errno));
  return std::pair{Fd(ends[0]), Fd(ends[1])};
}

// Reads both pipes to their end, keeping at most `keep` bytes of each.
Result<void> drain(Fd& out, Fd& err, std::string& output, std::string& errors, std::size_t keep) {
  char buffer[16384];
  while (out.get() >= 0 || err.get() >= 0) {
    // Both pipes are watched at once, since reading one to its end first could leave the child
    // blocked on the other when full. poll ignores a negative descriptor and gives it zero
    // revents.
    pollfd waits[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    for (auto [wait, fd, text] : {std::tuple{waits[0], &out, &output}, {waits[1], &err, &errors}}) {
      // Tests for any event, not just POLLIN, because a closed write end may show up as POLLHUP
      // alone.
      if (fd->get() < 0 || wait.revents == 0) continue;
      const auto got = ::read(fd->get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fd->reset();
        continue;
      }
      // Taking the smaller value keeps the unsigned subtraction from wrapping. With keep 11 and 8
      // bytes held, a read of 5 adds 3; later reads add 0 but still empty the pipe.
      const auto room = keep - std::min(keep, text->size());
      text->append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> child_environment(const Environment& over, bool inherit) {
  std::vector<std::string> entries;
  if (inherit) {
    for (char** at = environ; *at != nullptr; ++at) entries.emplace_back(*at);
  }
  for (const auto& [name, value] : over) {
    // The "=" limits the match to the whole name, so setting PATH leaves PATHEXT alone. If a name
    // occurs twice in over, the later value replaces the earlier.
    std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    entries.push_back(name + "=" + value);
  }
  return entries;
}

std::string ExitStatus::text() const {
  if (signal) {
    // Gives the name without its prefix, such as "KILL", or null for a number it has no name for.
    const char* name = sigabbrev_np(*signal);
    return name != nullptr ? std::format("signal: {} (SIG{})", *signal, name)
                           : std::format("signal: {}", *signal);
  }
  return std::format("exit status: {}", code.value_or(-1));
}

// Through the system calls themselves: the C library's header of them declares no C linkage.
Child::Child(int pid) : pid_(pid), handle_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

Child::~Child() {
  if (handle_ >= 0) ::close(handle_);
}

void Child::end() {
  // Stored before the signal goes out, so a waiter that sees the child ended by it also sees the
  // flag.
  asked_to_end_.store(true);
  if (handle_ >= 0) ::syscall(SYS_pidfd_send_signal, handle_, SIGTERM, nullptr, 0);
}

Result<ExitStatus> run_silently(std::string_view program, std::span<const std::string> arguments,
                                const Started& started, const Environment& environment) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto pid = TRY(spawn(program, arguments, actions, environment));
  if (started) started(pid);
  return wait_for(pid);
}

Result<Captured> run_capturing(std::string_view program, std::span<const std::string> arguments,
                               std::size_t limit, const Started& started,
                               const Environment& environment) {
  auto [out_read, out_write] = TRY(make_pipe());
  auto [err_read, err_write] = TRY(make_pipe());
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  const auto pid = TRY(spawn(program, arguments, actions, environment));
  // The parent's write ends must close before draining; while one is open the pipes never report
  // their end and drain would wait forever.
  out_write.reset();
  err_write.reset();
  if (started) started(pid);
  Captured captured;
  // The result is kept, not returned at once, so that the child is still waited for. A limit of 10
  // keeps up to 11 bytes, the last one marking the overflow.
  auto drained = drain(out_read, err_read, captured.output, captured.errors, limit + 1);
  // The child is reaped on every path; once reading has failed, closing the pipes keeps it from
  // blocking on a full one while it is waited for.
  out_read.reset();
  err_read.reset();
  captured.status = TRY(wait_for(pid));
  TRY(drained);
  return captured;
}

}  // namespace ravu::process
