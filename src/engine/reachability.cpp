/*
 * Tests whether a provider accepts a TCP connection. `provider_authority` reduces the base address
 * to host and port, and `provider_reachable` passes that to `try_connect` on the blocking pool,
 * where name lookup and waiting may block. `try_connect` expects a port to be there, which
 * `provider_authority` ensures by adding a default one.
 */
#include "src/engine/reachability.hpp"

#include <cstdlib>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/text.hpp"

namespace zarno::session {

namespace {

// A socket that is closed when it goes.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  // A copy would close the same descriptor twice.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct AddressList {
  addrinfo* head = nullptr;
  AddressList() = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
  ~AddressList() {
    if (head != nullptr) freeaddrinfo(head);
  }
};

bool connects(const addrinfo& address, int limit_ms) {
  Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         address.ai_protocol));
  if (socket.fd() < 0) return false;
  if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  // A socket turns writable when the attempt ends, whether it succeeded or not, so writability
  // alone proves nothing; the result is read from SO_ERROR, where 0 means connected.
  pollfd wanted{.fd = socket.fd(), .events = POLLOUT, .revents = 0};
  if (::poll(&wanted, 1, limit_ms) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool try_connect(std::string authority, int limit_ms) {
  // The last colon separates the port, as an IPv6 host has colons of its own: "[::1]:443" gives
  // "[::1]" and "443", and the brackets then go because `getaddrinfo` does not take them.
  const auto colon = authority.rfind(':');
  auto host = authority.substr(0, colon);
  const auto port = authority.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  // The family stays zero, which is AF_UNSPEC, so both IPv4 and IPv6 addresses may come back.
  hints.ai_socktype = SOCK_STREAM;
  AddressList found;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found.head) != 0) return false;
  for (auto* address = found.head; address != nullptr; address = address->ai_next) {
    if (connects(*address, limit_ms)) return true;
  }
  return false;
}

bool ends_in_port(std::string_view authority) {
  const auto colon = authority.rfind(':');
  // An empty port has to be refused here, because `all_of` is true for an empty range.
  if (colon == std::string_view::npos || colon + 1 == authority.size()) return false;
  return std::ranges::all_of(authority.substr(colon + 1),
                             [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string provider_authority(std::string_view provider) {
  std::string_view scheme;
  std::string_view rest = provider;
  if (auto marker = provider.find("://"); marker != std::string_view::npos) {
    scheme = provider.substr(0, marker);
    rest = provider.substr(marker + 3);
  }
  auto authority = rest.substr(0, rest.find('/'));
  if (ends_in_port(authority)) return std::string(authority);
  // Scheme "HTTP" with "host/path" gives "host:80"; "host" without a scheme gives "host:443".
  return std::format("{}:{}", authority, text::ascii_lower(scheme) == "http" ? 80 : 443);
}

async::Task<bool> provider_reachable(std::string provider, std::chrono::milliseconds limit) {
  co_return co_await async::blocking(
      [authority = provider_authority(provider), limit = static_cast<int>(limit.count())] {
        return try_connect(authority, limit);
      });
}

bool behind_proxy() {
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

}  // namespace zarno::session
