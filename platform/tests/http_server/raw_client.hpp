#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/http/headers.hpp"

namespace platform::http {

// A blocking client on a plain socket to 127.0.0.1, for tests that must send exactly the bytes
// they mean, half a request among them. Each read waits at most five seconds.
class RawClient {
 public:
  struct Reply {
    int status = 0;
    Headers headers;
    std::string body;
  };

  // Connects from the loopback address `source` (127.0.0.1 unless given).
  explicit RawClient(std::uint16_t port, std::string_view source = "127.0.0.1");
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient();

  // False when the connection would not open.
  bool connected() const { return socket_ >= 0; }
  void send(std::string_view bytes);

  // The next whole reply, its body framed by its length or in chunks; nothing when the
  // connection closes first. A reply to HEAD has no body to read.
  std::optional<Reply> reply(bool to_head = false);
  // Only the status line and the headers of the next reply.
  std::optional<Reply> reply_head();
  // The data of the next chunk of a chunked body; nothing at its end or when the connection ends.
  std::optional<std::string> chunk();

  // Whether the server closes the connection within the time, reading and dropping what comes.
  bool closed_within(std::chrono::milliseconds limit);
  void close();

 private:
  bool fill();
  std::optional<std::string> line();
  bool take(std::size_t size, std::string& into);

  int socket_ = -1;
  std::string buffer_;
};

}  // namespace platform::http
