#include "ravu/core/tests/runtime/stream_client.hpp"

#include <format>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>

#include "platform/tests/support/loopback.hpp"

namespace ravu::testing {

StreamClient::StreamClient(std::uint16_t port, std::string_view target,
                           const std::vector<std::string>& lines)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  auto address = platform::loopback(port);
  if (::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect to the stream transport failed");
  }
  std::string request = std::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", target, port);
  for (const auto& line : lines) request += line + "\r\n";
  request += "\r\n";
  ::send(socket_.get(), request.data(), request.size(), MSG_NOSIGNAL);
}

bool StreamClient::fill() {
  pollfd watched{.fd = socket_.get(), .events = POLLIN, .revents = 0};
  if (::poll(&watched, 1, 2000) <= 0) return false;
  char chunk[4096];
  auto count = ::recv(socket_.get(), chunk, sizeof chunk, 0);
  if (count <= 0) return false;
  input_.append(chunk, static_cast<std::size_t>(count));
  return true;
}

int StreamClient::status() {
  std::size_t end = 0;
  while ((end = input_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return 0;
  }
  head_ = input_.substr(0, end + 4);
  input_.erase(0, end + 4);
  return std::stoi(head_.substr(9, 3));
}

std::optional<StreamClient::Message> StreamClient::next() {
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
    if (input_.size() >= 2) {
      std::size_t length = bytes[1] & 0x7F;
      std::size_t at = 2;
      if (length == 126 && input_.size() >= 4) {
        length = (std::size_t(bytes[2]) << 8) | bytes[3];
        at = 4;
      }
      if (length < 126 && input_.size() >= at + length) {
        auto payload = input_.substr(at, length);
        auto opcode = bytes[0] & 0x0F;
        input_.erase(0, at + length);
        switch (opcode) {
          case 0x1: return Message{Message::Kind::text, payload};
          case 0x2: return Message{Message::Kind::binary, payload};
          case 0x8: {
            std::uint16_t code =
                payload.size() >= 2
                    ? static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                                 static_cast<unsigned char>(payload[1]))
                    : 0;
            return Message{Message::Kind::close, payload.size() > 2 ? payload.substr(2) : "", code};
          }
          default: continue;
        }
      }
    }
    if (!fill()) return std::nullopt;
  }
}

std::vector<StreamClient::Message> StreamClient::messages() {
  std::vector<Message> messages;
  while (auto message = next()) {
    messages.push_back(*message);
    if (message->kind == Message::Kind::close) break;
  }
  return messages;
}

void StreamClient::send(std::uint8_t opcode, std::string_view payload) {
  std::string frame;
  frame.push_back(static_cast<char>(0x80 | opcode));
  frame.push_back(static_cast<char>(0x80 | payload.size()));
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame.append(mask, 4);
  for (std::size_t n = 0; n < payload.size(); ++n) frame.push_back(payload[n] ^ mask[n % 4]);
  ::send(socket_.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
}

bool StreamClient::closed_by_server() {
  for (;;) {
    pollfd watched{.fd = socket_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&watched, 1, 2000) <= 0) return false;
    char chunk[4096];
    if (::recv(socket_.get(), chunk, sizeof chunk, 0) <= 0) return true;
  }
}

std::vector<std::string> upgrade_lines(std::string_view protocols) {
  return {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13",
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==",
          std::format("Sec-WebSocket-Protocol: {}", protocols)};
}

}  // namespace ravu::testing
