#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/child.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {

// The desktop's mail engine in a process of its own (the engine host), on the desktop's home
// folder and service, driven through its in-process router by request lines on a pipe. A test
// may kill it at any moment and start it again on the same data. Killed when the value goes.
// Not for use from more than one thread, but for `signal`.
class EngineHost {
 public:
  struct Answer {
    int status = 0;
    std::string body;
    bool ok() const { return status >= 200 && status < 300; }
    json::Value json() const;
  };

  // `wrapper` goes before the program on its command line (a sandbox, say).
  explicit EngineHost(const Desktop& desktop, std::vector<std::string> wrapper = {});
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;
  ~EngineHost();

  // Starts the host and waits up to two minutes for its workspace to open; false when it ended
  // or did not become ready in time.
  bool start();
  // The request's answer; none when the host ended before it answered (it then counts as not
  // running). A body is JSON text.
  std::optional<Answer> request(std::string_view method, std::string_view path,
                                std::string_view body = {});
  Answer get(std::string_view path);
  // Sends the signal without waiting: safe from any thread while the host runs.
  void signal(int number) const;
  // Kills the host with SIGKILL and waits for it.
  void kill();
  // Closes its input and waits for it to end; its exit status, or -1 when it was killed.
  int stop();
  // Whether it runs as far as this value knows: it was started, not killed, and answered.
  bool running() const { return child_ && !ended_; }
  pid_t pid() const { return child_ ? child_->pid() : -1; }
  // What every start wrote to standard error.
  std::string errors() const;

 private:
  std::optional<std::string> read_line();
  int reap();

  const Desktop& desktop_;
  std::vector<std::string> wrapper_;
  std::optional<platform::Child> child_;
  bool ended_ = false;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  int starts_ = 0;
};

}  // namespace zarno
