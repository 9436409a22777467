/*
 * Serves scripted bytes to HTTP clients in tests from one background thread, one connection at a
 * time. The constructor binds and starts the thread, which accepts, records the request head and
 * writes the reply; the destructor wakes it through a pipe and joins it. The mutex covers the
 * recorded heads, which the test may read meanwhile.
 */
#include "ravu/http-client/tests/support/loopback_server.hpp"

#include <algorithm>
#include <format>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ravu::http_client {

LoopbackServer::LoopbackServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the kernel picks a free one, which getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  ::close(stop_[1]);
  // Closing the write end makes the read end report a hang-up to poll, so the thread leaves before
  // the descriptors it uses are closed.
  thread_.join();
  ::close(stop_[0]);
  ::close(listener_);
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::format("http://127.0.0.1:{}{}", port_, path);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  std::size_t served = 0;
  while (true) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;
    if (waits[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // With two replies, the first three connections get replies 0, 1 and 1.
    answer(connection, replies_.at(std::min(served++, replies_.size() - 1)));
    ::close(connection);
  }
}

void LoopbackServer::answer(int connection, const Reply& reply) {
  std::string head;
  char buffer[4096];
  // The head may arrive in pieces; body bytes read along with its end are left out of the record.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd waits[2] = {{connection, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(waits, 2, 5000) <= 0 || waits[1].revents != 0) return;
    const auto got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  {
    // Recorded before the reply goes out, so a client holding a response finds its request listed.
    std::lock_guard lock(mutex_);
    requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
  }
  std::string_view rest = reply.bytes;
  while (!rest.empty()) {
    // Without MSG_NOSIGNAL, a client that hangs up early would end the process with SIGPIPE.
    const auto sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  if (reply.hold.count() > 0) {
    pollfd stop{stop_[0], POLLIN, 0};
    ::poll(&stop, 1, static_cast<int>(reply.hold.count()));
  }
}

std::string http_reply(std::string_view status, std::vector<std::string_view> headers,
                       std::string_view body) {
  std::string out = std::format("HTTP/1.1 {}\r\nConnection: close\r\n", status);
  bool framed = false;
  for (auto header : headers) {
    framed =
        framed || header.starts_with("Transfer-Encoding") || header.starts_with("Content-Length");
    out += std::format("{}\r\n", header);
  }
  if (!framed) out += std::format("Content-Length: {}\r\n", body.size());
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace ravu::http_client
