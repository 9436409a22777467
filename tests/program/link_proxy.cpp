#include "tests/faults/link_proxy.hpp"

#include <format>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/tests/support/loopback.hpp"

namespace zarno {
namespace {

using platform::loopback;

// Writes all of the bytes; false when the peer has gone.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const auto wrote = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

struct Pair {
  int client;
  int upstream;
};

}  // namespace

LinkProxy::LinkProxy(std::uint16_t target) : target_(target) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const auto address = loopback(0);
  ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(listener_, 64);
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LinkProxy::~LinkProxy() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LinkProxy::url() const { return std::format("http://127.0.0.1:{}", port_); }

void LinkProxy::serve() {
  std::vector<Pair> pairs;
  const auto close_all = [&] {
    for (const auto& pair : pairs) {
      ::close(pair.client);
      ::close(pair.upstream);
    }
    pairs.clear();
  };
  std::vector<char> buffer(1 << 16);
  while (!stopping_) {
    if (state_ != State::open) {
      close_all();
      State dropping = State::dropping;
      state_.compare_exchange_strong(dropping, State::open);
    }
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    for (const auto& pair : pairs) {
      watched.push_back({pair.client, POLLIN, 0});
      watched.push_back({pair.upstream, POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
    std::vector<Pair> kept;
    for (std::size_t index = 0; index < pairs.size(); ++index) {
      const auto& pair = pairs[index];
      bool alive = true;
      for (const auto [from, to, event] :
           {std::tuple{pair.client, pair.upstream, watched[1 + 2 * index].revents},
            std::tuple{pair.upstream, pair.client, watched[2 + 2 * index].revents}}) {
        if (!alive || (event & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const auto got = ::recv(from, buffer.data(), buffer.size(), 0);
        alive = got > 0 && write_all(to, buffer.data(), static_cast<std::size_t>(got));
      }
      if (alive) {
        kept.push_back(pair);
      } else {
        ::close(pair.client);
        ::close(pair.upstream);
      }
    }
    pairs = std::move(kept);
    if (watched[0].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0 && state_ != State::open) {
        ::close(client);
      } else if (client >= 0) {
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = loopback(target_);
        if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
          pairs.push_back({client, upstream});
        } else {
          ::close(upstream);
          ::close(client);
        }
      }
    }
  }
  close_all();
}

}  // namespace zarno
