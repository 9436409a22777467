#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/descriptor.hpp"

namespace ravu::testing {

// A page's side of a WebSocket to the stream transport, written plainly over a socket so that
// the tests see the bytes the transport sends.
class StreamClient {
 public:
  // What the server sent: a text or binary message, or a close with its code and reason.
  struct Message {
    enum class Kind { text, binary, close } kind;
    std::string data;
    std::uint16_t code = 0;
  };

  // Connects to 127.0.0.1 on the port and sends an opening request to `target` with the extra
  // header lines ("Name: value").
  StreamClient(std::uint16_t port, std::string_view target, const std::vector<std::string>& lines);

  // The status of the server's answer and its head; 0 when the connection closed without one.
  int status();
  const std::string& head() const { return head_; }
  // The next message, waiting at most two seconds; pings and pongs are skipped.
  std::optional<Message> next();
  // The messages until the server closes the connection, waiting at most two seconds each.
  std::vector<Message> messages();
  // Sends one masked frame (0x1 text, 0x9 ping).
  void send(std::uint8_t opcode, std::string_view payload);
  // Whether the server has closed the connection within two seconds.
  bool closed_by_server();

 private:
  bool fill();

  platform::Descriptor socket_;
  std::string input_;
  std::string head_;
};

// The opening header lines of a page: the WebSocket ones and the protocol line.
std::vector<std::string> upgrade_lines(std::string_view protocols);

}  // namespace ravu::testing
