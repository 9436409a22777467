#include "ravu/core/runtime/listener.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>

#include "platform/src/log.hpp"
#include "platform/src/thread_name.hpp"

namespace ravu::listener {
namespace {

constexpr std::string_view log_target = "ravu_core::listener";

// A thread body that marks its end, also when it throws; an exception is kept for `join` to
// report.
struct Marked {
  std::function<void()> body;
  std::shared_ptr<std::atomic<bool>> finished;
  std::shared_ptr<std::atomic<bool>> failed;

  void operator()() const {
    try {
      body();
    } catch (...) {
      failed->store(true);
    }
    finished->store(true);
  }
};

}  // namespace

Session::Session(std::thread thread, std::shared_ptr<std::atomic<bool>> finished,
                 std::shared_ptr<std::atomic<bool>> failed, Descriptor socket)
    : thread_(std::move(thread)),
      finished_(std::move(finished)),
      failed_(std::move(failed)),
      socket_(std::move(socket)) {}

void Session::abort() {
  if (finished()) return;
  if (::shutdown(socket_.get(), SHUT_RDWR) != 0 && errno != ENOTCONN && errno != EPIPE) {
    log::warn(log_target, "could not abort listener session", {{"error", os_error(errno).text()}});
  }
}

void Session::join() {
  if (thread_.joinable()) thread_.join();
  if (failed_ && failed_->load()) log::warn(log_target, "listener session thread panicked");
  socket_.close();
}

Result<Descriptor> Listener::start() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return fail(os_error(errno));
  }
  {
    std::scoped_lock lock(waker_mutex_);
    waker_.emplace(pair[0]);
  }
  stopping_.store(false);
  return Descriptor(pair[1]);
}

void Listener::accept(int listening, const Descriptor& wake, const OnConnection& on_connection,
                      const OnError& on_connection_error, const OnError& on_accept_error) {
  while (!stopping_.load()) {
    pollfd watched[2] = {{.fd = listening, .events = POLLIN, .revents = 0},
                         {.fd = wake.get(), .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      on_accept_error(os_error(errno));
      return;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) {
      on_accept_error(Error("listener socket stopped accepting connections"));
      return;
    }
    int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (stopping_.load()) return;
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNRESET || errno == ECONNABORTED ||
          errno == EINTR) {
        continue;
      }
      on_accept_error(os_error(errno));
      return;
    }
    Descriptor accepted(connection);
    if (stopping_.load()) return;
    if (auto served = on_connection(std::move(accepted)); !served) {
      on_connection_error(served.error());
    }
    reap(false);
  }
}

Result<void> Listener::start_session(Descriptor socket, std::string_view name,
                                     std::function<void()> body) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto failed = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread(Marked{.body = std::move(body), .finished = finished, .failed = failed});
  } catch (const std::system_error& failure) {
    return fail(Error(failure.what()));
  }
  platform::name_thread(thread, name);
  register_session(
      Session(std::move(thread), std::move(finished), std::move(failed), std::move(socket)));
  return {};
}

void Listener::register_session(Session session) {
  {
    std::scoped_lock lock(sessions_mutex_);
    if (!stopping_.load()) {
      sessions_.push_back(std::move(session));
      return;
    }
  }
  session.abort();
  session.join();
}

void Listener::reap(bool all) {
  std::vector<Session> taken;
  {
    std::scoped_lock lock(sessions_mutex_);
    taken = std::exchange(sessions_, {});
    std::vector<Session> kept;
    std::vector<Session> joined;
    for (auto& session : taken) {
      (all || session.finished() ? joined : kept).push_back(std::move(session));
    }
    sessions_ = std::move(kept);
    taken = std::move(joined);
  }
  for (auto& session : taken) session.join();
}

void Listener::stop(std::optional<std::thread> accept_thread) {
  stopping_.store(true);
  std::optional<Descriptor> waker;
  {
    std::scoped_lock lock(waker_mutex_);
    waker = std::exchange(waker_, std::nullopt);
  }
  waker.reset();
  if (accept_thread && accept_thread->joinable()) accept_thread->join();
  {
    std::scoped_lock lock(sessions_mutex_);
    for (auto& session : sessions_) session.abort();
  }
  reap(true);
}

std::size_t Listener::session_count() const {
  std::scoped_lock lock(sessions_mutex_);
  return sessions_.size();
}

}  // namespace ravu::listener
