/*
 * Runs the engine host as a child process and talks to it over two pipes, one JSON line out for
 * each request and one line back. start waits for a ready line before any request goes out, and
 * request and read_line share the buffer of bytes not yet used. A broken exchange only marks the
 * host as ended; the child and the pipes are released in reap, which kill and stop both go
 * through.
 */
#include "tests/faults/engine_host.hpp"

#include <cerrno>
#include <csignal>
#include <format>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/child.hpp"

namespace zarno {

using namespace std::chrono_literals;

// A body that is not JSON fails the test but yields null, so the caller goes on.
json::Value EngineHost::Answer::json() const {
  auto parsed = json::parse(body);
  EXPECT_TRUE(parsed) << status << ": " << body;
  return parsed ? *std::move(parsed) : json::Value(nullptr);
}

// The wrapper's words come before the host program on the command line, so the host can run under
// another command.
EngineHost::EngineHost(const Desktop& desktop, std::vector<std::string> wrapper)
    : desktop_(desktop), wrapper_(std::move(wrapper)) {}

EngineHost::~EngineHost() { kill(); }

bool EngineHost::start() {
  kill();
  // A host that ends by itself between two requests must not take the test with it.
  std::signal(SIGPIPE, SIG_IGN);
  int to_host[2];
  int from_host[2];
  // Close-on-exec keeps these descriptors out of other programs the test starts. A stray copy of a
  // write end would hide the end of the stream from its reader.
  if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0) return false;
  auto command = wrapper_;
  command.emplace_back(ZARNO_ENGINE_HOST);
  // Each start takes the next log number, so the output of a killed host is still there for
  // errors.
  auto started = platform::Child::start(
      command, {.environment = desktop_.environment(),
                .streams = {{.child = 0, .ours = to_host[0]},
                            {.child = 1, .ours = from_host[1]},
                            {.child = 2,
                             .file = desktop_.home() / std::format("engine-{}.log", starts_++)}}});
  ::close(to_host[0]);
  ::close(from_host[1]);
  // With the child's ends closed on this side, the child's death shows up as end of file on
  // output_.
  input_ = to_host[1];
  output_ = from_host[0];
  // Half a line from a killed host would otherwise be glued to the front of the new ready line.
  pending_.clear();
  if (!started) {
    ADD_FAILURE() << "could not start the engine host: " << started.error().full();
    ::close(std::exchange(input_, -1));
    ::close(std::exchange(output_, -1));
    return false;
  }
  child_ = std::move(*started);
  // This takes the ready line off the stream, so the next line read answers the first request.
  const auto ready = read_line();
  if (ready && ready->contains("\"ready\":true")) return true;
  kill();
  return false;
}

std::optional<std::string> EngineHost::read_line() {
  const auto end = std::chrono::steady_clock::now() + 2min;
  for (;;) {
    // A line may arrive in several pieces, and bytes after the newline stay for the next call.
    if (const auto newline = pending_.find('\n'); newline != pending_.npos) {
      auto line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    pollfd watched{output_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      return std::nullopt;
    }
    char bytes[1 << 16];
    const auto got = ::read(output_, bytes, sizeof bytes);
    // Zero means that the write end is closed. A line without its newline is then given up, not
    // returned.
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
    if (got > 0) pending_.append(bytes, static_cast<std::size_t>(got));
  }
}

// Nothing comes back when no reply arrived, and the request may still have taken effect. A refusal
// is an Answer with its own status.
std::optional<EngineHost::Answer> EngineHost::request(std::string_view method,
                                                      std::string_view path,
                                                      std::string_view body) {
  if (!running()) return std::nullopt;
  json::Object line;
  line["method"] = method;
  line["path"] = path;
  if (!body.empty()) line["body"] = body;
  auto text = json::write(line) + "\n";
  // A pipe may take only part of a long line, so the rest is written in further rounds.
  for (std::string_view rest = text; !rest.empty();) {
    const auto wrote = ::write(input_, rest.data(), rest.size());
    if (wrote <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  const auto reply = read_line();
  if (!reply) {
    // It ended, or it is stuck; the next start reaps it. Until then its id stays its own.
    ended_ = true;
    return std::nullopt;
  }
  const auto parsed = json::parse(*reply);
  const auto* fields = parsed ? parsed->if_object() : nullptr;
  // A reply without a status breaks the protocol, so it fails the test instead of passing for a
  // host that ended.
  if (fields == nullptr || !fields->contains("status")) {
    ADD_FAILURE() << method << " " << path << ": " << *reply;
    return Answer{};
  }
  return Answer{.status = static_cast<int>(fields->at("status").to_number<int>()),
                .body = std::string(fields->at("body").as_string())};
}

EngineHost::Answer EngineHost::get(std::string_view path) {
  auto answer = request("GET", path);
  EXPECT_TRUE(answer) << "the engine host ended:\n" << errors();
  return answer.value_or(Answer{});
}

// This sends the signal without reaping, so another thread may call it while a request waits for
// its reply.
void EngineHost::signal(int number) const {
  if (child_) child_->signal(number);
}

void EngineHost::kill() {
  if (!child_) return;
  signal(SIGKILL);
  reap();
}

// Closing the input lets the host see the end of its requests and exit by itself. The result is
// its exit code, or -1 when there was no child or a signal ended it.
int EngineHost::stop() {
  if (!child_) return -1;
  ::close(std::exchange(input_, -1));
  return reap();
}

int EngineHost::reap() {
  if (!child_) return -1;
  const int status = child_->wait();
  child_.reset();
  ended_ = false;
  // stop has already set input_ to -1, and the check keeps a descriptor from being closed twice.
  if (input_ >= 0) ::close(std::exchange(input_, -1));
  if (output_ >= 0) ::close(std::exchange(output_, -1));
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Joins the logs of all starts in order, and a log that cannot be read counts as empty.
std::string EngineHost::errors() const {
  std::string text;
  for (int start = 0; start < starts_; ++start) {
    text +=
        platform::files::read(desktop_.home() / std::format("engine-{}.log", start)).value_or("");
  }
  return text;
}

}  // namespace zarno
