#pragma once

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform {

// The IPv4 loopback address with the port, for tests that open sockets of their own.
inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace platform
