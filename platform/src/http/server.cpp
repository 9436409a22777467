#include "platform/src/http/server.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/range/iterator_range.hpp>
#include <sys/resource.h>

#include "platform/src/async/asio_bridge.hpp"
#include "platform/src/async/semaphore.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/http/wire.hpp"
#include "platform/src/log.hpp"

namespace platform::http {
namespace {

namespace asio = boost::asio;
namespace bridge = async::asio_bridge;
namespace wire = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Parser = wire::request_parser<wire::string_body>;

// Where a connection stands, as `Server::stop` needs to know it.
enum class Phase { waiting, working, streaming };

// One accepted connection. Its socket, timer and the fields marked "strand" are touched only on
// its strand; the rest is guarded as marked.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(bridge::Strand strand) : strand(strand), socket(strand), timer(strand) {}

  // Cancels the pending operation of the socket at the deadline, unless disarmed before, and
  // gives the number of this deadline. A deadline is armed before each read or write and
  // disarmed after it; posting both to the strand keeps them in order with the operations
  // between them. `expired` then tells whether this deadline, and not an earlier one, fired.
  std::uint64_t arm(Clock::duration within) {
    const auto armed = ++deadlines;
    asio::post(strand, [self = shared_from_this(), armed, deadline = Clock::now() + within] {
      self->generation = armed;
      self->timer.expires_at(deadline);
      self->timer.async_wait([self, armed](error_code error) {
        if (error || armed != self->generation) return;
        self->expired = armed;
        error_code ignored;
        (void)self->socket.cancel(ignored);
      });
    });
    return armed;
  }

  void disarm() {
    asio::post(strand, [self = shared_from_this()] {
      self->generation = 0;
      self->timer.cancel();
    });
  }

  // Ends every read, pending or to come, while writes may still go out.
  void halt() {
    asio::post(strand, [self = shared_from_this()] {
      self->halted = true;
      error_code ignored;
      (void)self->socket.cancel(ignored);
    });
  }

  // Closes the socket on its strand, after whatever is queued there.
  void close() {
    asio::post(strand, [self = shared_from_this()] {
      error_code ignored;
      (void)self->socket.shutdown(tcp::socket::shutdown_both, ignored);
      (void)self->socket.close(ignored);
    });
  }

  bool stopping() {
    std::lock_guard lock(mutex);
    return closing;
  }

  bridge::Strand strand;
  tcp::socket socket;
  asio::steady_timer timer;
  std::atomic<std::uint64_t> deadlines = 0;  // The last deadline armed.
  std::uint64_t generation = 0;              // strand: the deadline armed now, or 0
  bool halted = false;                       // strand
  std::atomic<std::uint64_t> expired = 0;    // The last deadline that fired.
  std::string peer;
  std::string peer_address;  // The peer's address alone, which the per-peer cap counts.

  std::mutex mutex;
  Phase phase = Phase::waiting;  // mutex
  bool closing = false;          // mutex

  // Where it stands among those that wait for a head, which a full table closes first; kept by
  // the server under its own mutex.
  std::optional<std::pair<int, std::uint64_t>> waiting;
  bool counted = false;         // It holds a slot in the caps.
  bool reserved = false;        // Its slot is one of those kept for holders...
  bool on_trial = false;        // ...taken before any of its requests had one.
  std::vector<Holder> holders;  // Whom its stream counts against.
};

// Reads some bytes into `buffer`, unless the connection has been halted. The check runs on the
// strand, so a halt can never slip in between it and the read.
struct ReadSome {
  using executor_type = bridge::Strand;
  executor_type get_executor() const noexcept { return connection->strand; }

  template <class Handler>
  void operator()(Handler handler, asio::mutable_buffer buffer) const {
    if (connection->halted) {
      asio::post(connection->strand, [handler = std::move(handler)]() mutable {
        std::move(handler)(error_code(asio::error::operation_aborted), std::size_t{0});
      });
      return;
    }
    connection->socket.async_read_some(buffer, std::move(handler));
  }

  Connection* connection;
};

Task<error_code> write_all(std::shared_ptr<Connection> connection,
                           std::vector<asio::const_buffer> buffers, Clock::duration within) {
  const auto deadline = connection->arm(within);
  auto [error, size] = co_await asio::async_write(connection->socket, buffers, bridge::use_task);
  connection->disarm();
  if (connection->expired == deadline) error = asio::error::timed_out;
  co_return error;
}

Task<error_code> write_text(std::shared_ptr<Connection> connection, std::string text,
                            Clock::duration within) {
  co_return co_await write_all(connection, {asio::buffer(text)}, within);
}

// How reading one part of a request ended.
enum class Read { done, closed, malformed, head_too_large, body_too_large, no_room };

using Permit = async::Semaphore::Permit;

// The status that refuses the transfer codings of a request, or 0 when they leave its body's
// length known: a body is framed by its length or in chunks, and the server decodes no other
// coding. Chunked must be named once and last, else the length cannot be told (400); another
// coding before it is one the server does not implement (501). HTTP/1.0 has no transfer codings.
int refused_coding(const wire::request<wire::string_body>& head) {
  std::vector<std::string_view> codings;
  bool named = false;
  for (const auto& field :
       boost::make_iterator_range(head.equal_range(wire::field::transfer_encoding))) {
    named = true;
    for (const auto coding : wire::token_list(field.value())) {
      codings.emplace_back(coding.data(), coding.size());
    }
  }
  if (!named) return 0;
  const auto chunked = [](std::string_view coding) { return same_name(coding, "chunked"); };
  if (head.version() < 11 || codings.empty() || !chunked(codings.back()) ||
      std::ranges::count_if(codings, chunked) > 1) {
    return 400;
  }
  return codings.size() == 1 ? 0 : 501;
}

Error too_large() {
  return Error(Rejection::body_too_large, "the request body is over the limit of its route");
}

// The answer to a request whose holder has as many at work as it may.
Response crowded() {
  auto refused = Response::text(429, "too many requests at once: try again");
  refused.headers().set("retry-after", "1");
  return refused;
}

// The answer to a request without a holder on a slot kept for those with one.
Response full() {
  auto refused = Response::text(503, "too many connections are open: try again");
  refused.headers().set("retry-after", "1");
  return refused;
}

// The answer to a body that finds no room in the budget of bodies held at once.
Response busy() {
  auto refused = Response::text(503, "too many request bodies are being received: try again");
  refused.headers().set("retry-after", "1");
  return refused;
}

// The reading side of a connection: the bytes that came and the request they are parsed into.
// Owned by the connection's task, which awaits each of these at once.
class Reader {
 public:
  Reader(std::shared_ptr<Connection> connection, const Server::Options& options,
         async::Semaphore& budget)
      : connection_(std::move(connection)), options_(options), budget_(budget) {}

  // A new parser for the next request on the connection.
  Parser& next() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(options_.head_limit));
    parser_->body_limit(boost::none);
    return *parser_;
  }

  Parser& parser() { return *parser_; }

  // The request line and headers: within the idle time-out the first byte, then the rest within
  // the head time-out; on a fresh connection, all of it within the head time-out.
  Task<Read> head(bool fresh) {
    if (!fresh && buffer_.size() == 0 && co_await more(options_.idle_timeout)) {
      co_return Read::closed;
    }
    const auto deadline = Clock::now() + options_.head_timeout;
    for (;;) {
      error_code error;
      buffer_.consume(parser_->put(buffer_.data(), error));
      if (parser_->is_header_done()) co_return Read::done;
      if (error == wire::error::header_limit) co_return Read::head_too_large;
      if (error && error != wire::error::need_more) co_return Read::malformed;
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero() || co_await more(left)) co_return Read::closed;
    }
  }

  // The body, up to the limit, each read within the transfer time-out. A body declared larger
  // than the limit is not read at all, and a client that waits for "100 Continue" gets it only
  // when the body will be read. The room the body takes is held in `held` from the budget of
  // bodies: all of it at once for a declared length, as it grows for one in chunks; when no room
  // comes within the body wait, the rest of the body is not read (Read::no_room).
  Task<Read> body(std::optional<std::size_t> limit, std::vector<Permit>& held) {
    auto& parser = *parser_;
    if (parser.is_done()) co_return Read::done;
    const auto declared = parser.content_length();
    if (limit && declared && *declared > *limit) co_return Read::body_too_large;
    std::size_t room = declared ? static_cast<std::size_t>(*declared)
                                : std::min(limit.value_or(kFirstChunkedRoom), kFirstChunkedRoom);
    if (!co_await take_room(room, held)) co_return Read::no_room;
    if (limit) parser.body_limit(*limit);
    if (const auto expect = parser.get()[wire::field::expect];
        same_name(std::string_view(expect.data(), expect.size()), "100-continue") &&
        co_await write_text(connection_, "HTTP/1.1 100 Continue\r\n\r\n",
                            options_.transfer_timeout)) {
      co_return Read::closed;
    }
    parser.eager(true);
    const auto began = Clock::now();
    for (;;) {
      error_code error;
      buffer_.consume(parser.put(buffer_.data(), error));
      if (parser.is_done()) co_return Read::done;
      if (error == wire::error::body_limit) co_return Read::body_too_large;
      if (error && error != wire::error::need_more) co_return Read::malformed;
      if (const auto size = parser.get().body().size(); size > room) {
        const auto grown = std::max(size, std::min(2 * room, limit.value_or(SIZE_MAX)));
        if (!co_await take_room(grown - room, held)) co_return Read::no_room;
        room = grown;
      }
      const auto left = body_deadline(began, parser.get().body().size()) - Clock::now();
      if (left <= Clock::duration::zero()) co_return Read::closed;
      if (const auto ended =
              co_await more(std::min<Clock::duration>(left, options_.transfer_timeout))) {
        if (ended != asio::error::eof) co_return Read::closed;
        parser.put_eof(error);
        co_return parser.is_done() ? Read::done : Read::closed;
      }
    }
  }

  // Reads and drops what the client still sends after an answer that left its request unread,
  // for a moment, so that closing the socket does not reset the connection before the client
  // has read the answer.
  Task<void> drain() {
    constexpr std::size_t most = 4 * 1024 * 1024;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    asio::post(connection_->strand, [connection = connection_] {
      error_code ignored;
      (void)connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
    });
    for (std::size_t drained = 0; drained < most && Clock::now() < deadline;) {
      drained += buffer_.size();
      buffer_.clear();
      if (co_await more(deadline - Clock::now())) break;
    }
  }

 private:
  // When a body that began at `began` and has brought `received` bytes so far must have come
  // whole at the least rate.
  Clock::time_point body_deadline(Clock::time_point began, std::size_t received) const {
    if (options_.min_body_rate == 0) return Clock::time_point::max();
    const auto earned = std::chrono::milliseconds(received * 1000 / options_.min_body_rate);
    return began + options_.transfer_timeout + earned;
  }

  // The room first taken for a body in chunks, which then takes twice as much each time it
  // outgrows what it holds.
  static constexpr std::size_t kFirstChunkedRoom = 64 * 1024;

  // Takes `size` more bytes of the budget of bodies into `held`, waiting for them up to the body
  // wait; false when they do not come, or could never come.
  Task<bool> take_room(std::size_t size, std::vector<Permit>& held) {
    if (size > options_.body_budget) co_return false;
    if (auto permit = budget_.try_acquire(size)) {
      held.push_back(*std::move(permit));
      co_return true;
    }
    auto permit = co_await async::timeout(options_.body_wait, budget_.acquire(size));
    if (!permit) co_return false;
    held.push_back(*std::move(permit));
    co_return true;
  }

  // More bytes in the buffer, or the error that ended the wait; a time-out reads as timed_out.
  Task<error_code> more(Clock::duration within) {
    constexpr std::size_t chunk = 16 * 1024;
    const auto deadline = connection_->arm(within);
    auto [error, size] =
        co_await asio::async_initiate<const bridge::UseTask&, void(error_code, std::size_t)>(
            ReadSome{connection_.get()}, bridge::use_task, buffer_.prepare(chunk));
    connection_->disarm();
    buffer_.commit(size);
    if (connection_->expired == deadline) error = asio::error::timed_out;
    co_return error;
  }

  std::shared_ptr<Connection> connection_;
  const Server::Options& options_;
  async::Semaphore& budget_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
};

Request request_of(Parser& parser, std::string peer) {
  auto& message = parser.get();
  Headers headers;
  for (const auto& field : message) {
    headers.add(std::string(field.name_string()), std::string(field.value()));
  }
  Request request(std::string(message.method_string()), std::string(message.target()),
                  std::move(headers));
  request.set_peer(std::move(peer));
  return request;
}

void report_refused(const Error& error) {
  log::error("http server", "answering 500 in place of an answer it cannot send",
             {{"error", error.full()}});
}

// A stream's frames, written as chunks until the stream ends, a write fails or the task is
// aborted. Ending, it halts the connection's reads, which wakes the watcher of the connection.
Task<void> pump(std::shared_ptr<Connection> connection, Stream stream, bool chunked,
                Clock::duration within) {
  struct HaltAtEnd {
    Connection& connection;
    ~HaltAtEnd() { connection.halt(); }
  } halt_at_end{*connection};
  while (auto frame = co_await stream.next()) {
    if (frame->empty()) continue;  // An empty chunk would end the body.
    const auto size = chunked ? std::format("{:x}\r\n", frame->size()) : std::string();
    const std::string_view end = chunked ? "\r\n" : "";
    if (co_await write_all(connection,
                           {asio::buffer(size), asio::buffer(*frame), asio::buffer(end)}, within)) {
      co_return;
    }
  }
  if (chunked) co_await write_text(connection, "0\r\n\r\n", within);
}

}  // namespace

struct Server::State : std::enable_shared_from_this<State> {
  State(async::Runtime& runtime, Router router, Options options)
      : runtime(runtime),
        options(std::move(options)),
        acceptor(bridge::make_strand(runtime)),
        router(std::make_shared<const Router>(std::move(router))),
        bodies(this->options.body_budget) {}

  Task<void> accept();
  Task<void> serve(std::shared_ptr<Connection> connection);
  Task<bool> answer(std::shared_ptr<Connection> connection, Response response, bool head_only,
                    bool keep_alive);
  Task<void> stream(std::shared_ptr<Connection> connection, Response response, bool chunked,
                    std::vector<Holder> holders);

  // How an accepted connection was taken in.
  enum class Enrolled { served, over_cap, stopping };
  // Adds a connection to those that `stop` must end, within the caps; refuses it once stopping.
  // At a cap it closes a connection that waits for a head to make room: first the oldest of
  // those that have not sent a whole one, then the longest idle; it refuses the new one only
  // when every other is at work.
  // When the rest is full and none of it waits for a head, it takes a kept slot on trial.
  Enrolled enroll(const std::shared_ptr<Connection>& connection);
  // What a connection at work does with a request whose holders a gate named, or not. One of
  // the rest that has some moves to a kept slot when there is room; on a kept slot, the first
  // request without one is refused, and a later one is served on a connection that then closes.
  enum class Settled { serve, serve_and_close, refuse };
  Settled settle(const std::shared_ptr<Connection>& connection, bool held);
  void leave(const std::shared_ptr<Connection>& connection);
  // Moves the connection to the phase, unless the server is stopping or closed it for room.
  bool enter(const std::shared_ptr<Connection>& connection, Phase next);

  // A connection that waits for a head, in the order a full table closes them: rank 0 for one
  // that has sent no whole head yet, 1 for an idle one; then the order they began to wait.
  using Waiting = std::map<std::pair<int, std::uint64_t>, std::shared_ptr<Connection>>;
  struct Peer {
    std::size_t open = 0;
    Waiting waiting;
  };
  void wait_for_head(const std::shared_ptr<Connection>& connection, int rank);  // mutex held
  void stop_waiting(Connection& connection);                                    // mutex held
  bool make_room(Waiting& among);                                               // mutex held
  // Counts a stream for its holders. One that came past `room_for_stream` beside another to a
  // holder's most ends that holder's oldest.
  void hold_stream(const std::shared_ptr<Connection>& connection,
                   const std::vector<Holder>& holders);
  // Whether each holder has fewer streams open than its most, so that one more may be set up.
  bool room_for_stream(const std::vector<Holder>& holders);
  // Counts a request at work for its holders; false, counting nothing, when one is at its most.
  bool take_work(const std::vector<Holder>& holders);
  void end_work(const std::vector<Holder>& holders);
  void forget_stream(Connection& connection);  // mutex held

  async::Runtime& runtime;
  const Options options;
  std::size_t connection_cap = 0;  // options.max_connections within the open-files limit
  std::size_t reserve_cap = 0;     // of those, the slots kept for holders
  tcp::acceptor acceptor;
  std::uint16_t port = 0;
  std::atomic<std::shared_ptr<const Router>> router;
  async::Semaphore bodies;  // The room left in the budget of request bodies.

  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_set<std::shared_ptr<Connection>> connections;  // mutex
  std::size_t open = 0;                                         // mutex: those counted
  std::size_t reserved_open = 0;                                // mutex: of those, in kept slots
  std::unordered_map<std::string, Peer> per_peer;               // mutex
  Waiting waiting;                                              // mutex: not in kept slots
  Waiting reserve_waiting;                                      // mutex: in kept slots
  std::uint64_t waits = 0;                                      // mutex: waits begun
  // The streams open for each holder's key, oldest first.
  std::unordered_map<std::string, std::list<std::shared_ptr<Connection>>> streams;  // mutex
  std::unordered_map<std::string, std::size_t> at_work;  // mutex: requests at work per holder
  bool accepting = true;                                 // mutex
  bool stopping = false;                                 // mutex
  bool abandoned = false;  // mutex: a stop gave up on the handlers still at work
};

void Server::State::wait_for_head(const std::shared_ptr<Connection>& connection, int rank) {
  const std::pair key{rank, ++waits};
  connection->waiting = key;
  if (connection->reserved) {
    reserve_waiting.emplace(key, connection);
    return;
  }
  waiting.emplace(key, connection);
  per_peer[connection->peer_address].waiting.emplace(key, connection);
}

void Server::State::stop_waiting(Connection& connection) {
  if (!connection.waiting) return;
  if (connection.reserved) {
    reserve_waiting.erase(*connection.waiting);
    connection.waiting.reset();
    return;
  }
  waiting.erase(*connection.waiting);
  if (const auto peer = per_peer.find(connection.peer_address); peer != per_peer.end()) {
    peer->second.waiting.erase(*connection.waiting);
  }
  connection.waiting.reset();
}

bool Server::State::make_room(Waiting& among) {
  if (among.empty()) return false;
  const auto victim = among.begin()->second;
  stop_waiting(*victim);
  victim->counted = false;
  if (victim->reserved) {
    --reserved_open;
  } else {
    --open;
    --per_peer[victim->peer_address].open;
  }
  {
    std::lock_guard hold(victim->mutex);
    victim->closing = true;
  }
  victim->halt();
  return true;
}

Server::State::Enrolled Server::State::enroll(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex);
  if (stopping) return Enrolled::stopping;
  auto& peer = per_peer[connection->peer_address];
  const bool room = (peer.open < options.max_connections_per_peer || make_room(peer.waiting)) &&
                    (open < connection_cap - reserve_cap || make_room(waiting));
  if (room) {
    ++open;
    ++peer.open;
  } else {
    if (peer.open == 0) per_peer.erase(connection->peer_address);
    if (reserved_open >= reserve_cap && !make_room(reserve_waiting)) return Enrolled::over_cap;
    connection->reserved = true;
    connection->on_trial = true;
    ++reserved_open;
  }
  connection->counted = true;
  connections.insert(connection);
  wait_for_head(connection, 0);
  return Enrolled::served;
}

Server::State::Settled Server::State::settle(const std::shared_ptr<Connection>& connection,
                                             bool held) {
  std::lock_guard lock(mutex);
  if (connection->reserved) {
    if (held) connection->on_trial = false;
    if (held) return Settled::serve;
    return connection->on_trial ? Settled::refuse : Settled::serve_and_close;
  }
  if (!held || !connection->counted || reserved_open >= reserve_cap) return Settled::serve;
  connection->reserved = true;
  ++reserved_open;
  --open;
  if (const auto peer = per_peer.find(connection->peer_address); peer != per_peer.end()) {
    if (--peer->second.open == 0 && peer->second.waiting.empty()) per_peer.erase(peer);
  }
  return Settled::serve;
}

void Server::State::leave(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex);
  if (connections.erase(connection) != 0) {
    stop_waiting(*connection);
    const auto peer = per_peer.find(connection->peer_address);
    if (std::exchange(connection->counted, false)) {
      if (connection->reserved) {
        --reserved_open;
      } else {
        --open;
        if (peer != per_peer.end()) --peer->second.open;
      }
    }
    if (peer != per_peer.end() && peer->second.open == 0 && peer->second.waiting.empty()) {
      per_peer.erase(peer);
    }
  }
  changed.notify_all();
}

bool Server::State::enter(const std::shared_ptr<Connection>& connection, Phase next) {
  std::lock_guard lock(mutex);
  std::lock_guard hold(connection->mutex);
  if (connection->closing) return false;
  stop_waiting(*connection);
  if (next == Phase::waiting) wait_for_head(connection, 1);
  connection->phase = next;
  return true;
}

void Server::State::hold_stream(const std::shared_ptr<Connection>& connection,
                                const std::vector<Holder>& holders) {
  std::lock_guard lock(mutex);
  for (const auto& holder : holders) {
    if (holder.most_streams == 0) continue;
    while (streams[holder.key].size() >= holder.most_streams) {
      const auto oldest = streams[holder.key].front();
      forget_stream(*oldest);
      oldest->halt();
    }
  }
  connection->holders = holders;
  for (const auto& holder : holders) streams[holder.key].push_back(connection);
}

bool Server::State::room_for_stream(const std::vector<Holder>& holders) {
  std::lock_guard lock(mutex);
  return std::ranges::none_of(holders, [&](const Holder& holder) {
    const auto found = streams.find(holder.key);
    return holder.most_streams != 0 && found != streams.end() &&
           found->second.size() >= holder.most_streams;
  });
}

bool Server::State::take_work(const std::vector<Holder>& holders) {
  std::lock_guard lock(mutex);
  for (const auto& holder : holders) {
    const auto found = at_work.find(holder.key);
    if (holder.most_at_work != 0 && found != at_work.end() &&
        found->second >= holder.most_at_work) {
      return false;
    }
  }
  for (const auto& holder : holders) ++at_work[holder.key];
  return true;
}

void Server::State::end_work(const std::vector<Holder>& holders) {
  std::lock_guard lock(mutex);
  for (const auto& holder : holders) {
    if (const auto found = at_work.find(holder.key);
        found != at_work.end() && --found->second == 0) {
      at_work.erase(found);
    }
  }
}

void Server::State::forget_stream(Connection& connection) {
  for (const auto& holder : connection.holders) {
    const auto found = streams.find(holder.key);
    if (found == streams.end()) continue;
    std::erase_if(found->second, [&](const auto& open) { return open.get() == &connection; });
    if (found->second.empty()) streams.erase(found);
  }
  connection.holders.clear();
}

Task<void> Server::State::accept() {
  const auto self = shared_from_this();
  for (;;) {
    auto connection = std::make_shared<Connection>(bridge::make_strand(runtime));
    const error_code error = co_await acceptor.async_accept(connection->socket, bridge::use_task);
    if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space) {
      // Out of descriptors: wait for some to be freed rather than spin.
      asio::steady_timer pause(connection->strand, std::chrono::milliseconds(100));
      co_await pause.async_wait(bridge::use_task);
      continue;
    }
    if (error) {
      std::lock_guard lock(mutex);
      if (stopping) break;
      continue;
    }
    error_code ignored;
    const auto peer = connection->socket.remote_endpoint(ignored);
    connection->peer_address = peer.address().to_string();
    connection->peer = peer.address().is_v6()
                           ? std::format("[{}]:{}", connection->peer_address, peer.port())
                           : std::format("{}:{}", connection->peer_address, peer.port());
    const auto enrolled = enroll(connection);
    if (enrolled == Enrolled::stopping) break;
    if (enrolled == Enrolled::over_cap) {
      (void)connection->socket.close(ignored);
      continue;
    }
    runtime.spawn(serve(std::move(connection))).detach();
  }
  std::lock_guard lock(mutex);
  accepting = false;
  changed.notify_all();
}

Task<void> Server::State::serve(std::shared_ptr<Connection> connection) {
  struct Leave {
    std::shared_ptr<State> state;
    std::shared_ptr<Connection> connection;
    ~Leave() {
      connection->close();
      state->leave(connection);
    }
  } leave{shared_from_this(), connection};
  Reader reader(connection, options, bodies);
  bool unread = false;
  for (bool fresh = true;; fresh = false) {
    auto& parser = reader.next();
    const auto head = co_await reader.head(fresh);
    if (head == Read::head_too_large || head == Read::malformed) {
      unread = true;
      co_await write_text(connection, refusal(head == Read::malformed ? 400 : 431),
                          options.transfer_timeout);
    }
    if (head != Read::done || !enter(connection, Phase::working)) break;

    if (const int refused = refused_coding(parser.get())) {
      unread = true;
      co_await write_text(connection, refusal(refused), options.transfer_timeout);
      break;
    }

    const auto routes = router.load();
    Request request = request_of(parser, connection->peer);
    const bool http11 = parser.get().version() >= 11;
    bool keep_alive = http11 && parser.get().keep_alive();
    std::vector<Permit> held;  // The room the body takes in the budget.
    // A refusal counts only where there is a body to spare: a request without one is answered
    // by its route, whose layers keep what they keep of it.
    auto admitted = co_await routes->admit(request);
    const auto settled = settle(connection, !admitted.holders.empty());
    if (settled == Settled::refuse) {
      unread = !parser.is_done();
      co_await answer(connection, full(), request.method() == "HEAD", false);
      break;
    }
    if (settled == Settled::serve_and_close) keep_alive = false;
    if (parser.chunked() || parser.content_length().value_or(0) > 0) {
      if (admitted.refusal) {
        unread = true;
        co_await answer(connection, *std::move(admitted.refusal), request.method() == "HEAD",
                        false);
        break;
      }
      if (!admitted.reads_body) {
        // The route takes no body: answer without it, and close rather than read it. One
        // declared over the route's limit still refuses the request, as it would if read.
        keep_alive = false;
        unread = true;
        if (const auto& limit = admitted.body_limit;
            limit && parser.content_length().value_or(0) > *limit) {
          request.reject_body(too_large());
        }
      } else {
        const auto read = co_await reader.body(admitted.body_limit, held);
        if (read == Read::no_room) {
          unread = true;
          co_await answer(connection, busy(), request.method() == "HEAD", false);
          break;
        }
        switch (read) {
          case Read::done: request.set_body(std::move(parser.get().body())); break;
          case Read::body_too_large:
            request.reject_body(too_large());
            keep_alive = false;
            unread = true;
            break;
          case Read::malformed:
            request.reject_body(
                Error(Rejection::body_unreadable, "the request body is not framed as it says"));
            keep_alive = false;
            unread = true;
            break;
          default: co_return;
        }
      }
    }
    const bool head_only = request.method() == "HEAD";
    if (admitted.streams && !head_only && !room_for_stream(admitted.holders)) {
      co_await answer(connection, crowded(), head_only, false);
      unread = unread || !parser.is_done();
      break;
    }
    if (!take_work(admitted.holders)) {
      co_await answer(connection, crowded(), head_only, false);
      unread = unread || !parser.is_done();
      break;
    }
    request.extensions().merge(std::move(admitted.found));
    auto response = co_await routes->dispatch(std::move(request));
    end_work(admitted.holders);
    held.clear();
    if (response.streamed() && !head_only) {
      co_await stream(connection, std::move(response), http11, std::move(admitted.holders));
      break;
    }
    keep_alive = keep_alive && !connection->stopping();
    if (!co_await answer(connection, std::move(response), head_only, keep_alive)) break;
    if (!keep_alive || !enter(connection, Phase::waiting)) break;
  }
  if (unread) co_await reader.drain();
}

Task<bool> Server::State::answer(std::shared_ptr<Connection> connection, Response response,
                                 bool head_only, bool keep_alive) {
  auto head = response_head(response, {Framing::length, response.body().size()}, keep_alive);
  if (!head) {
    report_refused(head.error());
    response = Response::text(500, "internal error");
    head = response_head(response, {Framing::length, response.body().size()}, keep_alive);
  }
  std::vector<asio::const_buffer> buffers{asio::buffer(*head)};
  if (!head_only && !is_bodiless(response.status()))
    buffers.push_back(asio::buffer(response.body()));
  co_return !co_await write_all(connection, std::move(buffers), options.transfer_timeout);
}

Task<void> Server::State::stream(std::shared_ptr<Connection> connection, Response response,
                                 bool chunked, std::vector<Holder> holders) {
  auto frames = *response.take_stream();
  const auto head =
      response_head(response, {chunked ? Framing::chunked : Framing::until_close}, false);
  if (!head) {
    report_refused(head.error());
    co_await answer(connection, Response::text(500, "internal error"), false, false);
    co_return;
  }
  if (co_await write_text(connection, *head, options.transfer_timeout) ||
      !enter(connection, Phase::streaming)) {
    co_return;
  }
  hold_stream(connection, holders);
  struct Forget {
    State& state;
    Connection& connection;
    ~Forget() {
      std::lock_guard lock(state.mutex);
      state.forget_stream(connection);
    }
  } forget{*this, *connection};
  auto pumping =
      runtime.spawn(pump(connection, std::move(frames), chunked, options.transfer_timeout));
  // The client has nothing more to send on this connection, so a read ends only when it goes
  // away, or when the pump ends and halts the reads.
  std::array<char, 512> scratch;
  for (;;) {
    const auto [error, size] =
        co_await asio::async_initiate<const bridge::UseTask&, void(error_code, std::size_t)>(
            ReadSome{connection.get()}, bridge::use_task, asio::buffer(scratch));
    if (error) break;
  }
  co_await pumping.abort_and_wait();
}

Result<Server> Server::start(async::Runtime& runtime, Router router, Options options) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto where = std::format("{}:{}", options.address, options.port);
  error_code error;
  const auto address = asio::ip::make_address(options.address, error);
  if (error) return fail(std::format("cannot listen on {}: the address does not parse", where));
  auto state = std::make_shared<State>(runtime, std::move(router), std::move(options));
  state->connection_cap = state->options.max_connections;
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    state->connection_cap = std::min<std::size_t>(state->connection_cap, files.rlim_cur / 2);
  }
  state->reserve_cap = std::min(state->options.reserved_connections, state->connection_cap / 8);
  const tcp::endpoint endpoint(address, state->options.port);
  auto& acceptor = state->acceptor;
  if (acceptor.open(endpoint.protocol(), error) ||
      acceptor.set_option(tcp::acceptor::reuse_address(true), error) ||
      acceptor.bind(endpoint, error) ||
      acceptor.listen(asio::socket_base::max_listen_connections, error)) {
    return fail(Error(error.message()).context(std::format("cannot listen on {}", where)));
  }
  state->port = acceptor.local_endpoint(error).port();
  runtime.spawn(state->accept()).detach();
  return Server(std::move(state));
}

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}
Server::Server(Server&&) noexcept = default;

Server& Server::operator=(Server&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return state_->port; }

void Server::set_router(Router router) {
  state_->router.store(std::make_shared<const Router>(std::move(router)));
}

void Server::stop() {
  if (!state_) return;
  auto& state = *state_;
  std::unique_lock lock(state.mutex);
  if (!state.stopping) {
    state.stopping = true;
    asio::post(state.acceptor.get_executor(), [state = state_] {
      error_code ignored;
      (void)state->acceptor.close(ignored);
    });
    for (const auto& connection : state.connections) {
      std::lock_guard hold(connection->mutex);
      connection->closing = true;
      if (connection->phase != Phase::working) connection->halt();
    }
  }
  if (state.abandoned) return;
  const bool settled = state.changed.wait_for(lock, state.options.stop_grace, [&] {
    return !state.accepting && state.connections.empty();
  });
  if (settled) return;
  // The handlers still at work keep their tasks, which end on their own; their connections go
  // now, so that the answers they write later fail.
  state.abandoned = true;
  for (const auto& connection : state.connections) connection->close();
}

}  // namespace platform::http
