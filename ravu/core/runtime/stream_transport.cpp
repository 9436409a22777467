/*
 * Carries stream frames to pages over a loopback WebSocket and admits a connection only against a
 * single-use lease. Transport::mint records a token for a stream and path, judge looks for it
 * among the offered subprotocols, and upgrade removes it, asks the registry for the stream and
 * starts a session. The session alternates between pump, which turns writer frames into messages,
 * and a short read that notices the page leaving. The accept thread, the sessions and the
 * Transport hold one Shared by shared_ptr, and leases_mutex guards its lease map.
 */
#include "ravu/core/runtime/stream_transport.hpp"

#include <cerrno>
#include <chrono>
#include <format>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/http/websocket.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "platform/src/thread_name.hpp"

namespace ravu::stream_transport {

using namespace std::chrono_literals;
using websocket::ErrorKind;
using websocket::WebSocket;

// Transport::start fills origins and registry before the accept thread exists and nothing here
// writes them afterwards, so they are read without a lock. Only the lease map needs leases_mutex.
struct Shared {
  std::vector<std::string> origins;
  std::shared_ptr<stream::StreamRegistry> registry;
  std::mutex leases_mutex;
  // Keyed by token. The transparent comparator lets revoke look up a string_view without building
  // a string.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> leases;  // stream, path
  listener::Listener listener;
};

namespace {

constexpr std::string_view log_target = "ravu_core::stream_transport";
// Limits each blocking socket call during the handshake, not the handshake as a whole.
constexpr auto handshake_timeout = 1000ms;
// Also sets the pace of the session loop: an idle read gives up after this long, so a stop or a
// new frame waits about 50 ms at most for that read.
constexpr auto session_timeout = 50ms;

// Splits the limit into whole seconds and microseconds: 1000 ms becomes 1 s and 0 us, 50 ms
// becomes 0 s and 50000 us. A call that runs out of time then fails as a would-block error instead
// of hanging.
Result<void> set_timeouts(int socket, std::chrono::milliseconds limit) {
  timeval value{.tv_sec = static_cast<time_t>(limit.count() / 1000),
                .tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
  if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
      ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0) {
    return fail(os_error(errno));
  }
  return {};
}

// Changes only O_NONBLOCK and keeps the other status flags. The flag belongs to the open socket,
// so descriptors made by duplicate see the change too.
Result<void> set_blocking(int socket, bool blocking) {
  int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) return fail(os_error(errno));
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (::fcntl(socket, F_SETFL, flags) != 0) return fail(os_error(errno));
  return {};
}

// The copy is a second handle of the same socket with its own lifetime; the connection stays open
// until both handles are closed or one of them calls shutdown.
Result<Descriptor> duplicate(int socket) {
  int copy = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(os_error(errno));
  return Descriptor(copy);
}

bool origin_allowed(const Shared& shared, const http::Headers& headers) {
  auto origin = headers.get("Origin");
  // A request without an Origin header passes this check and still has to present a live lease.
  if (!origin) return true;
  if (!text::is_printable_ascii_or_tab(*origin)) return false;
  auto trimmed = text::trim_bytes(*origin, " \t");
  return std::ranges::any_of(shared.origins, [&](const std::string& allowed) {
    return http::same_name(trimmed, allowed);
  });
}

// Every item offered in the Sec-WebSocket-Protocol lines, in order.
std::vector<std::string> offered_protocols(const http::Headers& headers) {
  std::vector<std::string> offered;
  for (auto value : headers.get_all("Sec-WebSocket-Protocol")) {
    if (!text::is_printable_ascii_or_tab(value)) continue;
    std::size_t start = 0;
    for (;;) {
      auto comma = value.find(',', start);
      // For "ravu.stream.v1, abc" the first comma is at 14, so the next search starts at 15 and
      // the trimmed rest is "abc". Without a further comma the count is huge and substr stops at
      // the end of the value. A trailing comma adds an empty item.
      offered.emplace_back(text::trim_bytes(value.substr(start, comma - start), " \t"));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return offered;
}

// The handshake's checks in their order: origin (403), path (404), subprotocol (404), lease (401).
// On success `token` holds the first offered item that is a live lease.
std::expected<http::Headers, int> judge(Shared& shared, const websocket::UpgradeRequest& request,
                                        std::string& token) {
  if (!origin_allowed(shared, request.headers)) return std::unexpected(403);
  // The query is ignored: "/stream?x=1" is cut at 7 and gives "/stream". Without a '?' the whole
  // target is compared.
  auto path = std::string_view(request.target).substr(0, request.target.find('?'));
  if (path != "/stream") return std::unexpected(404);
  auto offered = offered_protocols(request.headers);
  // With no subprotocol header the list is empty, none_of is true and the answer is 404.
  if (std::ranges::none_of(
          offered, [](const std::string& item) { return http::same_name(item, subprotocol); })) {
    return std::unexpected(404);
  }
  {
    // This only looks the lease up. It stays in the map until upgrade takes it, so a handshake
    // that fails later does not use it up.
    std::scoped_lock lock(shared.leases_mutex);
    auto live = std::ranges::find_if(
        offered, [&](const std::string& item) { return shared.leases.contains(item); });
    if (live == offered.end()) return std::unexpected(401);
    token = *live;
  }
  // The reply names the fixed subprotocol and not the token; a WebSocket client accepts only a
  // protocol that it offered, which the check above has made sure of.
  return http::Headers{{"Sec-WebSocket-Protocol", std::string(subprotocol)}};
}

void close_socket(WebSocket& socket, std::uint16_t code, std::string_view reason) {
  if (auto closed = socket.close(code, reason); !closed) {
    log::warn(log_target, "stream transport close failed", {{"error", closed.error().text()}});
  }
}

std::string header_message(const stream::Header& header) {
  json::Object message;
  message["type"] = "header";
  message["status"] = header.status;
  message["mime"] = header.content_type;
  if (header.csp) {
    message["csp"] = *header.csp;
  } else {
    // The key is written even without a policy, so the page finds "csp" in each header message, as
    // a string or null.
    message["csp"] = nullptr;
  }
  return json::write(message);
}

std::string failed_message(const stream::Failed& failed) {
  json::Object message;
  message["type"] = "failed";
  message["status"] = failed.status;
  message["message"] = failed.message;
  return json::write(message);
}

bool blocked(const Error& error) { return error.is(ErrorKind::would_block); }

// Sends the frames the writer holds until it has none; false when the session is over.
bool pump(WebSocket& socket, stream::StreamWriter& writer, bool& flush_pending) {
  // A frame taken here has left the writer for good, so each branch must send it or end the
  // session.
  while (auto frame = writer.try_consume_frame()) {
    Result<void> sent;
    if (const auto* header = std::get_if<stream::Header>(&*frame)) {
      sent = socket.send_text(header_message(*header));
    } else if (const auto* data = std::get_if<stream::Data>(&*frame)) {
      sent = socket.send_binary(data->bytes);
    } else if (std::holds_alternative<stream::Finish>(*frame)) {
      close_socket(socket, 1000, "");
      return false;
    } else if (const auto* failed = std::get_if<stream::Failed>(&*frame)) {
      // A would-block result is not logged, and the close is attempted whether or not the text
      // went out.
      if (auto told = socket.send_text(failed_message(*failed)); !told && !blocked(told.error())) {
        log::warn(log_target, "stream transport failure control send failed",
                  {{"error", told.error().text()}});
      }
      close_socket(socket, 1011, "stream failed");
      return false;
    } else {
      return false;  // cancelled: the page has no one to hear a close
    }
    if (!sent) {
      if (blocked(sent.error())) {
        // The frame is not sent again: the session calls flush until it succeeds and takes no new
        // frame before that, which keeps the frames in order. Returning true keeps the session
        // alive.
        flush_pending = true;
        return true;
      }
      log::warn(log_target, "stream transport send failed", {{"error", sent.error().text()}});
      return false;
    }
  }
  return true;
}

// Runs until the listener stops, the writer ends, the socket fails or the page sends something.
// Each round finishes a pending flush, pumps new frames and then reads for at most the session
// timeout.
void session(Shared& shared, WebSocket& socket, stream::Stream& stream) {
  bool flush_pending = false;
  while (!shared.listener.stopping()) {
    bool pumped = true;
    if (flush_pending) {
      if (auto flushed = socket.flush(); flushed) {
        flush_pending = false;
      } else if (!blocked(flushed.error())) {
        log::warn(log_target, "stream transport flush failed", {{"error", flushed.error().text()}});
        return;
      }
    }
    // Skipped while a flush is pending, so a slow page holds back the writer's frames instead of
    // piling up more sends.
    if (!flush_pending) pumped = pump(socket, stream.writer(), flush_pending);
    if (!pumped) return;
    auto message = socket.read();
    if (message) {
      using Kind = websocket::Message::Kind;
      // Pages have nothing to say on this socket apart from pings and pongs, so any other message,
      // a close included, ends the session.
      if (message->kind != Kind::ping && message->kind != Kind::pong) return;
    } else if (!blocked(message.error())) {
      return;
    }
  }
}

Result<void> upgrade(const std::shared_ptr<Shared>& shared, Descriptor connection) {
  // The socket timeouts limit only blocking calls, so the socket must be in blocking mode before
  // they are of use.
  TRY(set_blocking(connection.get(), true));
  TRY(set_timeouts(connection.get(), handshake_timeout));
  // Made before accept takes ownership of the connection; the listener receives this handle along
  // with the session.
  auto copy = TRY(duplicate(connection.get()));
  std::string token;
  auto opened = WebSocket::accept(
      std::move(connection),
      [&](const websocket::UpgradeRequest& request) { return judge(*shared, request, token); });
  // A refused or broken handshake has been answered, or not, as the WebSocket decided.
  if (!opened) return {};
  std::optional<std::pair<std::string, std::string>> endpoint;
  {
    // The lock was free between judge and here, so the token is looked up again. Find and erase
    // under one lock mean that of two connections offering the same token only one gets the
    // endpoint.
    std::scoped_lock lock(shared->leases_mutex);
    if (auto found = shared->leases.find(token); found != shared->leases.end()) {
      endpoint = std::move(found->second);
      shared->leases.erase(found);
    }
  }
  if (!endpoint) return {};  // revoked while the handshake ran
  TRY(set_timeouts(opened->socket(), session_timeout));
  // The lease is already spent at this point, so a page whose stream is unavailable needs a newly
  // minted one to try again.
  auto stream = shared->registry->dispatch(endpoint->first, endpoint->second);
  if (!stream) {
    close_socket(*opened, 1011, "stream unavailable");
    return {};
  }
  // The closure holds Shared alive for as long as the session runs. The shared_ptr around each
  // optional keeps the closure copyable, and the optional lets the body destroy the stream and the
  // socket at a chosen moment.
  return shared->listener.start_session(
      std::move(copy), "ravu-stream-session-" + endpoint->first,
      [shared, socket = std::make_shared<std::optional<WebSocket>>(std::move(*opened)),
       stream = std::make_shared<std::optional<stream::Stream>>(std::move(*stream))] {
        session(*shared, **socket, **stream);
        // The stream first: dropping it cancels the writer and joins the handler's thread. The
        // listener keeps a second handle of the socket, so closing ours would not end the
        // connection.
        stream->reset();
        ::shutdown((*socket)->socket(), SHUT_RDWR);
        socket->reset();
      });
}

}  // namespace

std::string EndpointDescriptor::to_json() const {
  json::Object descriptor;
  descriptor["url"] = url;
  descriptor["protocols"] = json::Array{json::Value(subprotocol), json::Value(token)};
  return json::write(descriptor);
}

Result<std::unique_ptr<Transport>> Transport::start(
    std::shared_ptr<stream::StreamRegistry> registry, std::vector<std::string> origins) {
  auto shared = std::make_shared<Shared>();
  shared->origins.emplace_back(builtin_origin);
  std::ranges::move(origins, std::back_inserter(shared->origins));
  shared->registry = std::move(registry);

  Descriptor listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listening.valid()) return fail(os_error(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below overwrites the address with the real port,
  // which mint puts into its URL.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening.get(), SOMAXCONN) != 0 ||
      ::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return fail(os_error(errno));
  }
  auto accepting = TRY(duplicate(listening.get()));
  TRY(set_blocking(accepting.get(), false));
  auto wake = TRY(shared->listener.start());
  std::unique_ptr<Transport> transport(
      new Transport(shared, std::move(listening), ntohs(address.sin_port)));
  try {
    // The thread captures Shared and its own descriptor, not the Transport, so it does not depend
    // on the Transport's address.
    transport->accept_thread_.emplace([shared, accepting = std::move(accepting),
                                       wake = std::move(wake)] {
      auto report = [](std::string_view message) {
        return [message](const Error& error) {
          log::warn(log_target, message, {{"error", error.text()}});
        };
      };
      // An exception that left the thread function would terminate the process.
      try {
        shared->listener.accept(
            accepting.get(), wake,
            [&](Descriptor connection) { return upgrade(shared, std::move(connection)); },
            report("stream transport upgrade failed"), report("stream transport accept failed"));
      } catch (...) {
        log::warn("ravu_core::listener", "listener thread panicked during shutdown");
      }
    });
  } catch (const std::system_error& failure) {
    // The listener was started above but has no accept thread to join, hence the empty optional.
    shared->listener.stop(std::nullopt);
    return fail(Error(failure.what()));
  }
  platform::name_thread(*transport->accept_thread_, "ravu-stream-transport");
  return transport;
}

Transport::Transport(std::shared_ptr<Shared> shared, Descriptor listening, std::uint16_t port)
    : shared_(std::move(shared)), listening_(std::move(listening)), port_(port) {}

Transport::~Transport() { stop(); }

void Transport::stop() {
  // The exchange hands the thread over and leaves the member empty, so a second call passes no
  // thread. A joinable thread still in the member at destruction would terminate the process.
  shared_->listener.stop(std::exchange(accept_thread_, std::nullopt));
  std::scoped_lock lock(shared_->leases_mutex);
  shared_->leases.clear();
}

std::expected<EndpointDescriptor, MintError> Transport::mint(std::string_view stream,
                                                             std::string_view path) {
  if (!shared_->registry->contains(stream)) return std::unexpected(MintError::unknown_stream);
  auto bytes = crypto::random_bytes(32);
  if (!bytes) return std::unexpected(MintError::random);
  // The 32 bytes encode to 43 characters, so a token has 53. The URL alphabet without padding has
  // no '/', '=' or comma, which a subprotocol name may not contain and which would upset the
  // header or its splitting.
  auto token =
      "ravu.auth." + base64::encode(*bytes, base64::Alphabet::url, base64::Padding::unpadded);
  {
    std::scoped_lock lock(shared_->leases_mutex);
    // try_emplace leaves an existing lease untouched, so a collision cannot redirect a token that
    // was already handed out.
    if (!shared_->leases.try_emplace(token, std::string(stream), std::string(path)).second) {
      return std::unexpected(MintError::collision);
    }
  }
  return EndpointDescriptor{.url = std::format("ws://127.0.0.1:{}/stream", port_),
                            .token = std::move(token)};
}

// Returns false for an unknown token and for one already used. A running session is not affected,
// because its lease left the map before it began.
bool Transport::revoke(std::string_view token) {
  std::scoped_lock lock(shared_->leases_mutex);
  auto found = shared_->leases.find(token);
  if (found == shared_->leases.end()) return false;
  shared_->leases.erase(found);
  return true;
}

std::size_t Transport::live_leases() const {
  std::scoped_lock lock(shared_->leases_mutex);
  return shared_->leases.size();
}

}  // namespace ravu::stream_transport
