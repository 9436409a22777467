#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarno::server::api::testing {

// What a server answered over its socket.
struct Reply {
  int status = 0;
  std::string body;
};

// Sends one request to 127.0.0.1 at the port, with the bearer token when there is one, and waits
// for the whole answer, five seconds at most for each read. A request that declares a body of
// `declared` bytes sends none of it. Call it from no runtime's thread.
Reply fetch(std::uint16_t port, std::string_view method, std::string_view path,
            std::optional<std::string_view> token, std::uint64_t declared = 0);

}  // namespace zarno::server::api::testing
