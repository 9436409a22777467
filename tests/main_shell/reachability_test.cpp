/*
 * Checks how a provider's address becomes a host and port, and whether that port can be reached.
 * The second test needs no outside network: it opens a listener on the loopback address, tries it,
 * closes it and tries the same port again.
 */
#include "src/engine/reachability.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/async/runtime.hpp"

namespace zarno::session {
namespace {

using namespace std::chrono_literals;

TEST(Reachability, TheProviderIsTriedOnItsOwnPortOrTheSchemesDefault) {
  const struct {
    std::string_view provider;
    std::string_view authority;
  } cases[] = {
      {"https://id.example.test:8443/realms/zarno", "id.example.test:8443"},
      {"HTTP://id.example.test/", "id.example.test:80"},
      {"https://id.example.test", "id.example.test:443"},
      {"id.example.test/path", "id.example.test:443"},
      {"https://id.example.test:/x", "id.example.test::443"},
  };
  for (const auto& [provider, authority] : cases) {
    EXPECT_EQ(provider_authority(provider), authority) << provider;
  }
}

// A listening socket on a free loopback port, and its port.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  Listener() {
    // Port 0 lets the system pick a free port, which getsockname then reads back in network byte
    // order.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST(Reachability, AProviderThatListensIsReachedAndOneThatDoesNotIsNot) {
  async::Runtime runtime({.name = "reach", .threads = 1});
  std::uint16_t closed_port = 0;
  {
    // The inner block closes the socket before the second try. Nothing accepts or answers on it,
    // so a connection completed by the system's backlog has to count as reached.
    Listener listener;
    auto open = std::format("http://127.0.0.1:{}", listener.port);
    EXPECT_TRUE(runtime.block_on(provider_reachable(open, 3000ms)));
    closed_port = listener.port;
  }
  auto gone = std::format("http://127.0.0.1:{}", closed_port);
  EXPECT_FALSE(runtime.block_on(provider_reachable(gone, 3000ms)));
}

}  // namespace
}  // namespace zarno::session
