#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/src/descriptor.hpp"
#include "platform/src/error.hpp"

// The accept loop of a loopback server and the threads of its sessions, one per connection. The
// owner binds the listening socket, runs `accept` on a thread of its own and, for each connection
// it serves, starts the session through `start_session`. `stop` wakes the loop, shuts every
// session's socket down and joins every thread. Nothing here knows the protocol.
namespace ravu::listener {

// One connection's thread and a second handle of its socket, to shut it down from outside.
class Session {
 public:
  // `finished` is set when the thread ends, `failed` when its body threw.
  Session(std::thread thread, std::shared_ptr<std::atomic<bool>> finished,
          std::shared_ptr<std::atomic<bool>> failed, Descriptor socket);
  Session(Session&&) noexcept = default;
  Session& operator=(Session&&) noexcept = default;

  bool finished() const { return finished_->load(); }
  // Shuts the connection down both ways while the thread still runs, which makes its blocking
  // reads and writes fail.
  void abort();
  // Waits for the thread and closes the second handle.
  void join();

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> finished_;
  std::shared_ptr<std::atomic<bool>> failed_;
  Descriptor socket_;
};

// The session table, the waker and the stopping flag. `start`, `stop` and `reap` are for the
// owner's thread; `accept` runs on the accept thread; `start_session` on the accept thread or
// any other; `stopping` may be read anywhere.
class Listener {
 public:
  using OnConnection = std::function<Result<void>(Descriptor connection)>;
  using OnError = std::function<void(const Error& error)>;

  // Makes a fresh waker pair, clears stopping and returns the end that `accept` waits on.
  Result<Descriptor> start();
  // Accepts connections on the non-blocking listening socket, one at a time, calling
  // `on_connection` for each and reaping finished sessions after it, until `stop` or a fatal
  // accept failure (given to `on_accept_error`). A failed `on_connection` goes to
  // `on_connection_error` and the loop goes on.
  void accept(int listening, const Descriptor& wake, const OnConnection& on_connection,
              const OnError& on_connection_error, const OnError& on_accept_error);
  // Starts the thread `name` running `body` and records it with the second socket handle. While
  // stopping, the session is aborted and joined at once. Fails when the thread cannot start.
  Result<void> start_session(Descriptor socket, std::string_view name, std::function<void()> body);
  // Joins the finished sessions, or every session.
  void reap(bool all);
  // Stops the loop, waits for the accept thread when given, aborts and joins every session.
  void stop(std::optional<std::thread> accept_thread);
  bool stopping() const { return stopping_.load(); }
  std::size_t session_count() const;

 private:
  void register_session(Session session);

  mutable std::mutex sessions_mutex_;
  std::vector<Session> sessions_;
  std::mutex waker_mutex_;
  std::optional<Descriptor> waker_;
  std::atomic<bool> stopping_ = false;
};

}  // namespace ravu::listener
