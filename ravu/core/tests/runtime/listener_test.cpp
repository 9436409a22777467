/*
 * Runs the listener's accept loop against a real loopback socket in one test and hands socket
 * pairs straight to start_session in the other. Sessions get a duplicate of the descriptor that
 * their body reads, so shutting down the listener's copy ends the body's blocking recv while the
 * test still owns the original. Both tests end in stop and check that no session is left.
 */
#include "ravu/core/runtime/listener.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/tests/support/loopback.hpp"
#include "platform/tests/support/results.hpp"

namespace ravu::listener {
namespace {

using namespace std::chrono_literals;

// A listening socket on a free loopback port, non-blocking as the accept loop wants it.
struct Listening {
  Listening() {
    auto address = platform::loopback(0);
    socklen_t size = sizeof address;
    ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket.get(), 16);
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    ::fcntl(socket.get(), F_SETFL, O_NONBLOCK);
  }
  // The kernel completes the handshake into the backlog of 16, so this blocking connect returns
  // even if the accept loop has not yet run.
  Descriptor connect() const {
    Descriptor client(::socket(AF_INET, SOCK_STREAM, 0));
    auto address = platform::loopback(port);
    ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    return client;
  }
  Descriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port = 0;
};

// A session body that waits until its connection is shut down.
std::function<void()> read_until_shut(int socket) {
  // Borrows the bare descriptor number, so its owner must keep it open until the session ends.
  // recv gives 0 after a shutdown or once the peer closes and -1 on an error; both end the loop.
  return [socket] {
    char byte = 0;
    while (::recv(socket, &byte, 1, 0) > 0) {
    }
  };
}

Descriptor duplicate(int socket) { return Descriptor(::fcntl(socket, F_DUPFD_CLOEXEC, 0)); }

TEST(Listener, StopEndsABlockedLoopAndJoinsEverySession) {
  Listening listening;
  Listener listener;
  auto wake = must(listener.start());
  std::vector<Descriptor> served;
  std::atomic<int> errors = 0;
  std::thread loop([&] {
    listener.accept(
        listening.socket.get(), wake,
        [&](Descriptor connection) -> Result<void> {
          // The refused connection is stored before the failure is returned, so served is no
          // longer empty and the second one goes on to start a session.
          if (served.empty()) {
            served.push_back(std::move(connection));
            return fail("the first is refused");
          }
          TRY(listener.start_session(duplicate(connection.get()), "test-session",
                                     read_until_shut(connection.get())));
          served.push_back(std::move(connection));
          return {};
        },
        [&](const Error&) { ++errors; }, [&](const Error&) { ADD_FAILURE() << "accept failed"; });
  });
  auto first = listening.connect();
  auto second = listening.connect();
  for (auto deadline = std::chrono::steady_clock::now() + 2s;
       listener.session_count() < 1 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(errors.load(), 1) << "a failed connection is reported and the loop goes on";
  EXPECT_EQ(listener.session_count(), 1u);
  // Both clients are still connected, so the session's recv cannot end by itself; stop has to
  // break it off before it can join.
  listener.stop(std::move(loop));
  EXPECT_EQ(listener.session_count(), 0u);
  EXPECT_TRUE(listener.stopping());
}

TEST(Listener, ReapJoinsOnlyFinishedSessionsAndAStoppedListenerTakesNone) {
  Listener listener;
  (void)must(listener.start());
  int pairs[3][2];
  for (auto& pair : pairs) ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  std::atomic<bool> second_done = false;
  must(listener.start_session(duplicate(pairs[0][0]), "s1", read_until_shut(pairs[0][0])));
  must(listener.start_session(duplicate(pairs[1][0]), "s2", [&] { second_done = true; }));
  must(listener.start_session(duplicate(pairs[2][0]), "s3", read_until_shut(pairs[2][0])));
  while (!second_done.load()) std::this_thread::sleep_for(1ms);
  // The flag is set inside the body, whose thread may still be on its way out; the pause lets the
  // session count as finished.
  std::this_thread::sleep_for(20ms);
  listener.reap(false);
  EXPECT_EQ(listener.session_count(), 2u);
  listener.stop(std::nullopt);
  EXPECT_EQ(listener.session_count(), 0u) << "stop without an accept thread joins the sessions";

  int late[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, late);
  // A start after stop still succeeds but leaves no session behind.
  must(listener.start_session(duplicate(late[0]), "late", read_until_shut(late[0])));
  EXPECT_EQ(listener.session_count(), 0u) << "aborted and joined at once";
  for (auto& pair : pairs) ::close(pair[0]), ::close(pair[1]);
  ::close(late[0]), ::close(late[1]);
}

}  // namespace
}  // namespace ravu::listener
