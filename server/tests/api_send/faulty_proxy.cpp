/*
 * Stands between a client and a real server on loopback and makes some exchanges fail, at random
 * but from a given seed. One thread takes connections one at a time, reads a single request from
 * each, and then resets it, answers 503, or forwards it and perhaps withholds the reply. Two
 * counters record how many requests got a reply from the server and how many of those replies were
 * dropped.
 */
#include "server/tests/api_send/faulty_proxy.hpp"

#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/error.hpp"
#include "platform/src/text.hpp"
#include "platform/tests/support/loopback.hpp"

namespace zarno::server::api::testing {
namespace {

using platform::loopback;

// A stalled peer makes recv or send fail after ten seconds; without the limit it could hold the
// only serving thread, and the destructor that joins it, forever.
void with_timeout(int socket) {
  timeval limit{.tv_sec = 10, .tv_usec = 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Closes with a reset rather than an orderly end.
void reset(int socket) {
  // Lingering for zero seconds makes close drop unsent data and send a reset.
  linger abort{.l_onoff = 1, .l_linger = 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(socket);
}

bool write_all(int socket, std::string_view bytes) {
  // send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a
  // closed peer into an error instead of a signal that would end the test process.
  while (!bytes.empty()) {
    auto wrote = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// One request read whole, its head rewritten to close the connection after the reply.
std::optional<std::string> read_request(int socket) {
  std::string data;
  char buffer[16384];
  std::size_t head_end = std::string::npos;
  // The whole buffer is searched after each read, so a blank line split between two reads is still
  // found.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    auto got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  std::string head;
  std::size_t length = 0;
  std::size_t at = 0;
  while (at < head_end) {
    auto end = data.find("\r\n", at);
    auto line = data.substr(at, end - at);
    at = end + 2;
    auto lower = text::ascii_lower(line);
    // The client's own connection header is dropped for the single close added below, since
    // forward() knows the reply is complete only when the server closes.
    if (lower.starts_with("connection:")) continue;
    // 15 is the length of "content-length:"; std::stoul skips the space after it.
    if (lower.starts_with("content-length:")) length = std::stoul(line.substr(15));
    head += line + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  // Part of the body may have arrived with the head, so only the remainder is read below.
  std::string body = data.substr(head_end + 4);
  while (body.size() < length) {
    auto got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    body.append(buffer, static_cast<std::size_t>(got));
  }
  return head + body;
}

// The server's whole reply to the request, read until it closes.
std::optional<std::string> forward(std::uint16_t upstream, std::string_view request) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  with_timeout(server);
  auto address = loopback(upstream);
  if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !write_all(server, request)) {
    close(server);
    return std::nullopt;
  }
  std::string reply;
  char buffer[16384];
  while (auto got = recv(server, buffer, sizeof buffer, 0)) {
    if (got < 0) break;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  close(server);
  return reply;
}

}  // namespace

FaultyProxy::FaultyProxy(std::uint16_t upstream, std::uint32_t seed)
    : upstream_(upstream), random_(seed) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port, which getsockname then reads back.
  auto address = loopback(0);
  socklen_t size = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    panic("the test proxy cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the listener at once.
  thread_ = std::thread([this] { serve(); });
}

FaultyProxy::~FaultyProxy() {
  // The flag has to be set before the join, and the listener closed only after it, when the thread
  // no longer polls it.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

void FaultyProxy::serve() {
  while (!stopping_) {
    pollfd waiting{.fd = listener_, .events = POLLIN, .revents = 0};
    // Waiting at most 50 ms lets the loop notice the stop flag; a plain accept could block for
    // good.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    with_timeout(client);
    exchange(client);
  }
}

void FaultyProxy::exchange(int client) {
  auto request = read_request(client);
  if (!request) return reset(client);
  // 0 and 1 fail without reaching the server, while 2 and 3 go on to it. Half of the replies are
  // then dropped, so about one request in four succeeds.
  switch (random_() % 4) {
    case 0: return reset(client);
    case 1:
      write_all(client,
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n");
      close(client);
      return;
    default: break;
  }
  auto reply = forward(upstream_, *request);
  if (reply) ++forwarded_;
  // Here the server has already acted on the request, yet the client sees the same reset as for
  // one that never arrived. A failed forward also ends in a reset but is not counted as dropped.
  if (!reply || random_() % 2 == 0) {
    if (reply) ++dropped_;
    return reset(client);
  }
  write_all(client, *reply);
  close(client);
}

}  // namespace zarno::server::api::testing
