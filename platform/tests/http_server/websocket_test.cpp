/*
 * Drives a server-side WebSocket with raw bytes over a local socket pair, the test writing the
 * client's part by hand. The fixture completes the upgrade handshake; a test then writes frames,
 * calls read on the server side and checks the message or error and the bytes sent back. Both ends
 * run on one thread, so the client's bytes must be written before the server is asked to read
 * them.
 */
#include "platform/src/http/websocket.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace platform::websocket {
namespace {

using Kind = Message::Kind;

// One frame as a client writes it: FIN and opcode, the length in its shortest form (or the
// 64-bit form when `long_length` is set) and, unless `masked` is false, a mask over the payload.
std::string frame(std::uint8_t first, std::string_view payload, bool masked = true,
                  std::uint64_t length = UINT64_MAX) {
  if (length == UINT64_MAX) length = payload.size();
  std::string bytes(1, static_cast<char>(first));
  char mask_bit = masked ? '\x80' : '\0';
  // Lengths below 126 sit in the second byte itself; 126 or 127 there announces 2 or 8 length
  // bytes, high byte first. A payload of 70'000 exceeds 0xFFFF, so its head is 2 + 8 bytes and
  // then 4 of mask.
  if (length < 126) {
    bytes += static_cast<char>(mask_bit | static_cast<char>(length));
  } else if (length <= 0xFFFF) {
    bytes += static_cast<char>(mask_bit | 126);
    bytes += static_cast<char>(length >> 8);
    bytes += static_cast<char>(length & 0xFF);
  } else {
    bytes += static_cast<char>(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      bytes += static_cast<char>((length >> shift) & 0xFF);
  }
  if (!masked) return bytes + std::string(payload);
  const char mask[4] = {'\x12', '\x34', '\x56', '\x78'};
  bytes.append(mask, 4);
  for (std::size_t n = 0; n < payload.size(); ++n)
    bytes += static_cast<char>(payload[n] ^ mask[n % 4]);
  return bytes;
}

// A server WebSocket over one end of a socket pair, the test being the client on the other.
class WebSocketServer : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    client_ = Descriptor(ends[1]);
    // A read that runs out of bytes gives up after 50 ms; without this limit the half-sent frame
    // below would block the test for good.
    timeval limit{.tv_sec = 0, .tv_usec = 50'000};
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    write(
        "GET /stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    auto opened = WebSocket::accept(Descriptor(ends[0]),
                                    [](const UpgradeRequest&) { return http::Headers{}; });
    ASSERT_TRUE(opened) << opened.error().text();
    socket_.emplace(std::move(*opened));
    // Draining the handshake answer here leaves later read_all calls with nothing but frames.
    auto answer = read_all();
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 101 ")) << answer;
    ASSERT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
              std::string::npos);
  }

  void write(std::string_view bytes) {
    ASSERT_EQ(::send(client_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // What the server has written so far.
  std::string read_all() {
    std::string bytes;
    char chunk[4096];
    for (;;) {
      auto count = ::recv(client_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (count <= 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
  }

  Descriptor client_;
  std::optional<WebSocket> socket_;
};

TEST_F(WebSocketServer, FramesThatBreakTheProtocolAreRefusedWithoutWaitingForTheirBytes) {
  // 0xC1 sets a reserved bit, 0x09 is a ping without FIN, and 126 bytes is one more than a control
  // frame may carry. substr(0, 10) keeps the 2 opening bytes and the 8 length bytes and cuts off
  // the mask.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"unmasked", frame(0x81, "hi", false)},
      {"reserved bit", frame(0xC1, "hi")},
      {"unknown opcode", frame(0x83, "hi")},
      {"long ping", frame(0x89, std::string(126, 'p'))},
      {"fragmented ping", frame(0x09, "p")},
      {"continuation without a start", frame(0x80, "x")},
      // Only the head is sent: the length alone must refuse it.
      {"above 16 MiB", frame(0x82, "", true, max_message_bytes + 1).substr(0, 10)},
      {"64-bit length with the top bit", frame(0x82, "", true, 1ull << 63).substr(0, 10)},
  };
  for (const auto& c : cases) {
    // Opens a new connection, so that a refused frame cannot affect the next case.
    SetUp();
    write(c.bytes);
    auto message = socket_->read();
    ASSERT_FALSE(message) << c.name;
    EXPECT_TRUE(message.error().is(ErrorKind::protocol))
        << c.name << ": " << message.error().text();
  }
}

TEST_F(WebSocketServer, AFragmentedMessageComesWholeWithAPingBetweenItsPartsAnswered) {
  // 0x01 starts a text without FIN, 0x00 continues it and 0x80 ends it; the ping must not disturb
  // the part already gathered.
  write(frame(0x01, "hel") + frame(0x89, "beat") + frame(0x00, "lo ") + frame(0x80, "world"));
  auto ping = socket_->read();
  ASSERT_TRUE(ping) << ping.error().text();
  EXPECT_EQ(ping->kind, Kind::ping);
  // The literal is split because a hex escape takes in the hex digits that follow: in "\x04beat"
  // the letters b, e and a would join it.
  EXPECT_EQ(read_all(), std::string("\x8A\x04") + "beat") << "the pong, unmasked";
  auto text = socket_->read();
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_EQ(text->kind, Kind::text);
  EXPECT_EQ(text->data, "hello world");

  auto whole = frame(0x82, std::string(70'000, 'b'));
  write(whole.substr(0, 1000));
  auto partial = socket_->read();
  ASSERT_FALSE(partial);
  EXPECT_TRUE(partial.error().is(ErrorKind::would_block)) << "half a frame waits";
  // The failed read must have kept the first 1000 bytes, for just the rest is sent now.
  write(whole.substr(1000));
  auto binary = socket_->read();
  ASSERT_TRUE(binary) << binary.error().text();
  EXPECT_EQ(binary->data, std::string(70'000, 'b'));

  write(frame(0x88, std::string("\x03\xE8", 2) + "bye"));
  auto close = socket_->read();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->kind, Kind::close);
  EXPECT_EQ(close->close_code, 1000);
  EXPECT_EQ(close->data, "bye");
  EXPECT_EQ(read_all(), std::string("\x88\x02\x03\xE8", 4)) << "the close echoes the code";
  EXPECT_TRUE(socket_->read().error().is(ErrorKind::closed));
  EXPECT_TRUE(socket_->send_text("late").error().is(ErrorKind::closed));
}

}  // namespace
}  // namespace platform::websocket
