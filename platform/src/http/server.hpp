#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/router.hpp"

namespace platform::http {

// An HTTP/1.1 server on one listening socket. It reads requests, hands each to its router and
// writes the answers, with keep-alive; streamed answers are written frame by frame, and a
// stream whose client goes away is dropped at once. Malformed input is answered 400 (431 for an
// oversized head) or the connection is closed; the server goes on serving the others. A
// transfer coding other than chunked is refused and closes the connection. Idle connections wait
// for no thread. Before it reads a request's body it asks the router (`Router::admit`), so a body
// that reaches no route, a route that reads none or a gate that refuses is never read, and holds
// it to its route's limit; the bodies being read and handled share one budget of memory. Idle,
// slow and surplus connections are closed, so that no client can take the descriptors that the
// others need. A stream is never timed out: it keeps its own keep-alive. A request for a stream
// that would put one of its holders over its most streams is answered 429 before its handler
// runs, so that asking again and again costs the server no more than the refusal.
//
// It runs on the threads of the runtime it was started on, which must have worker threads and
// outlive it. Its member functions may be called from any thread that is not one of that runtime's.
class Server {
 public:
  struct Options {
    // Where to listen: an IP address and a port; port 0 takes a free one (see `port`).
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    // The longest request line and headers together.
    std::size_t head_limit = 64 * 1024;
    // How long a kept-alive connection may wait for the first byte of its next request.
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
    // How long a request's head may take once its first byte came; on a new connection, from
    // the moment it was accepted.
    std::chrono::milliseconds head_timeout = std::chrono::seconds(15);
    // How long a read of the body, or a write of the answer, may wait for the client.
    std::chrono::milliseconds transfer_timeout = std::chrono::seconds(60);
    // The least average rate, in bytes a second, at which a body must come once a transfer
    // time-out has passed since it began; a slower client is cut off.
    std::size_t min_body_rate = 16 * 1024;
    // The most bytes of request bodies held at once across every connection, from the moment a
    // body is given room until its handler has answered. A body that finds no room waits for it
    // up to the body wait, and is then answered 503 unread.
    std::size_t body_budget = 256 * 1024 * 1024;
    std::chrono::milliseconds body_wait = std::chrono::seconds(10);
    // How many connections may be open at once in all, and from one peer address. At either cap
    // a new connection takes the place of one that waits for a head, the oldest of those that
    // have not sent a whole one first, then the longest idle; when all the others are at work it
    // takes a kept slot (below), and is closed as soon as it is accepted only when every kept slot
    // is at work too. The total is also held to half the
    // process's limit of open files when it starts, leaving the rest to the files that handlers
    // open.
    std::size_t max_connections = 4096;
    std::size_t max_connections_per_peer = 256;
    // Of the total, the slots kept for connections whose requests a gate has said are made for
    // someone (a holder: a caller who showed a valid token), at most an eighth of it. A new
    // connection that finds the rest full, with none of it waiting for a head, takes one of these
    // on trial; the request it then sends is refused 503 and the connection closed unless a gate
    // names its holder. A connection of the rest moves into them, room allowing, at its first
    // such request; a connection in them that then sends a request without one is closed after
    // its answer. They count in no peer's cap. So callers without a token, however many, cannot
    // shut out one who has one.
    std::size_t reserved_connections = 512;
    // How long `stop` waits for the handlers at work; those that take longer are abandoned.
    std::chrono::milliseconds stop_grace = std::chrono::seconds(10);
  };

  // Listens and starts serving. Fails when the address does not parse or cannot be bound.
  // Ignores SIGPIPE for the whole process, so that a client that leaves cannot end it.
  static Result<Server> start(async::Runtime& runtime, Router router, Options options);
  static Result<Server> start(async::Runtime& runtime, Router router) {
    return start(runtime, std::move(router), Options{});
  }

  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;
  // Stops, as `stop` does, on the same terms.
  ~Server();

  // The port it listens on.
  std::uint16_t port() const;

  // Serves the requests that start from now on with this router; requests already under way
  // finish with the one they began with.
  void set_router(Router router);

  // Stops listening, closes the idle connections, drops the streams, lets the handlers at work
  // finish and send their answers, and returns once every connection is closed. A handler still
  // at work after the stop grace is abandoned: its connection closes at once and its answer is
  // dropped when it comes. It blocks the calling thread, which must not be one of the runtime's.
  void stop();

 private:
  struct State;
  explicit Server(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace platform::http
