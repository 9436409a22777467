#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/src/descriptor.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/headers.hpp"

// The server side of a WebSocket (RFC 6455) over a connected stream socket in blocking mode,
// whose read and write time-outs the caller sets (SO_RCVTIMEO, SO_SNDTIMEO). Messages to the peer
// go out as single unmasked frames; what cannot be written before the time-out stays buffered
// for `flush`. One thread at a time uses a WebSocket.
namespace platform::websocket {

// How an operation failed. `would_block` is a time-out: nothing is lost, the operation may be
// tried again. `closed` is a connection that has ended or a message after the close frame.
enum class ErrorKind { would_block, closed, protocol, io, not_upgrade, refused };

// The longest message that `read` assembles; a longer one is a protocol error.
inline constexpr std::size_t max_message_bytes = 16 * 1024 * 1024;
// The longest opening request that the handshake reads.
inline constexpr std::size_t max_request_bytes = 16 * 1024;

// The opening request as the server's callback sees it.
struct UpgradeRequest {
  std::string target;  // as written, with any query
  http::Headers headers;
};

// What the callback decides: refuse with this HTTP status, or accept, adding these header fields
// to the 101 answer.
using Decide = std::function<std::expected<http::Headers, int>(const UpgradeRequest&)>;

struct Message {
  enum class Kind { text, binary, ping, pong, close } kind = Kind::text;
  std::string data;              // for close: the reason
  std::uint16_t close_code = 0;  // for close: 0 when the frame carried none
};

class WebSocket {
 public:
  // Reads the opening request from the socket, checks that it is a WebSocket upgrade and asks
  // `decide`. A request that is not an upgrade, or a read or write that fails or times out, fails
  // with `not_upgrade` or `io` and writes nothing; a refusal writes the bare status line (its
  // status and reason phrase, no header, no body) and fails with `refused`. The socket is closed
  // with the failure.
  static Result<WebSocket> accept(Descriptor socket, const Decide& decide);

  WebSocket(WebSocket&&) noexcept = default;
  WebSocket& operator=(WebSocket&&) noexcept = default;

  int socket() const { return socket_.get(); }

  // Queues one message and writes what it can; `would_block` leaves the rest buffered. After a
  // close frame was sent every send fails with `closed`.
  Result<void> send_text(std::string_view text);
  Result<void> send_binary(std::string_view bytes);
  // Sends the close frame (code and reason, the reason cut to fit a control frame) and writes
  // out all buffered output.
  Result<void> close(std::uint16_t code, std::string_view reason);
  // Writes out buffered output; `would_block` when some is left.
  Result<void> flush();
  // Writes out pending output, then reads one message, waiting at most the read time-out. A ping
  // is answered with a pong and a close frame with a close frame of the same code before they
  // are returned; a fragmented message is returned whole.
  Result<Message> read();

 private:
  explicit WebSocket(Descriptor socket) : socket_(std::move(socket)) {}
  Result<void> queue(std::uint8_t opcode, std::string_view payload);
  // One complete frame out of the input buffer, if it holds one.
  Result<bool> take_frame(std::uint8_t& opcode, bool& final, std::string& payload);

  Descriptor socket_;
  std::string input_;
  std::string output_;
  std::string fragments_;
  std::uint8_t fragment_opcode_ = 0;
  bool close_sent_ = false;
  bool close_received_ = false;
};

// The Sec-WebSocket-Accept value for a Sec-WebSocket-Key. Pure.
std::string accept_key(std::string_view key);

}  // namespace platform::websocket
