/*
 * Speaks the server side of the WebSocket protocol over a connected socket. `accept` reads the
 * opening request, asks `decide`, writes the answer and gives the new object any bytes that came
 * after the head. From then on `queue` appends frames to `output_` and `flush` sends them, while
 * `read` has `take_frame` cut frames from `input_` and joins fragments into messages. `read` also
 * writes: it flushes leftovers, answers pings and echoes a close, so reading and sending share
 * `output_` and `close_sent_`.
 */
#include "platform/src/http/websocket.hpp"

#include <cerrno>
#include <format>

#include <sys/socket.h>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/http/wire.hpp"
#include "platform/src/text.hpp"

namespace platform::websocket {
namespace {

constexpr std::uint8_t op_continuation = 0x0;
constexpr std::uint8_t op_text = 0x1;
constexpr std::uint8_t op_binary = 0x2;
constexpr std::uint8_t op_close = 0x8;
constexpr std::uint8_t op_ping = 0x9;
constexpr std::uint8_t op_pong = 0xA;
// In the seven-bit length field 126 and 127 announce a longer length that follows; control frames
// may not use that form, which leaves them 125 bytes.
constexpr std::size_t max_control_payload = 125;

// The top bit of the four-bit opcode marks control frames: it is set in 0x8, 0x9 and 0xA and clear
// in 0x0, 0x1 and 0x2.
bool is_control(std::uint8_t opcode) { return (opcode & 0x8) != 0; }

Error socket_error(int number) {
  // A timeout gets a kind of its own, so that a caller can tell it from a broken connection.
  if (number == EAGAIN || number == EWOULDBLOCK || number == ETIMEDOUT) {
    return Error(ErrorKind::would_block, "socket operation timed out");
  }
  return Error(ErrorKind::io, os_error(number).text());
}

// Writes all of `bytes`, for the handshake, whose answer is small.
Result<void> write_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE would
    // by default end the process.
    auto written = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(socket_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Reads more bytes into `buffer`; `closed` when the peer has ended the connection.
Result<void> read_some(int socket, std::string& buffer) {
  char chunk[16 * 1024];
  for (;;) {
    auto count = ::recv(socket, chunk, sizeof chunk, 0);
    if (count > 0) {
      buffer.append(chunk, static_cast<std::size_t>(count));
      return {};
    }
    if (count == 0) return fail(ErrorKind::closed, "connection closed by the peer");
    if (errno != EINTR) return fail(socket_error(errno));
  }
}

// Whether a comma-separated header value lists the token, compared without case.
bool lists_token(const http::Headers& headers, std::string_view name, std::string_view token) {
  for (auto value : headers.get_all(name)) {
    std::size_t start = 0;
    while (start <= value.size()) {
      // For "keep-alive, Upgrade" the items are "keep-alive" and, once the blank is trimmed,
      // "Upgrade". After a final comma `start` equals the size, which gives one empty item and
      // then ends.
      auto comma = value.find(',', start);
      auto item = text::trim_bytes(value.substr(start, comma - start), " \t");
      if (http::same_name(item, token)) return true;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return false;
}

// The opening request, when the head is a well-formed WebSocket upgrade: GET over HTTP/1.1 with
// "Upgrade: websocket", "Connection: upgrade", version 13 and a key of 16 bytes.
std::optional<UpgradeRequest> parse_upgrade(std::string_view head) {
  auto line_end = head.find("\r\n");
  // `accept` leaves the line end of the last header line in the head, so this search finds one and
  // the `line_end + 2` below stays in range.
  auto request_line = head.substr(0, line_end);
  auto first_space = request_line.find(' ');
  auto last_space = request_line.rfind(' ');
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  if (request_line.substr(0, first_space) != "GET") return std::nullopt;
  if (request_line.substr(last_space + 1) != "HTTP/1.1") return std::nullopt;
  UpgradeRequest request;
  request.target = request_line.substr(first_space + 1, last_space - first_space - 1);
  if (request.target.empty() || request.target.front() != '/') return std::nullopt;
  auto rest = head.substr(line_end + 2);
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || !http::is_token(line.substr(0, colon))) {
      return std::nullopt;
    }
    request.headers.add(std::string(line.substr(0, colon)),
                        std::string(text::trim_bytes(line.substr(colon + 1), " \t")));
  }
  auto key = request.headers.get("Sec-WebSocket-Key");
  auto decoded = key ? base64::decode(*key) : fail("no key");
  if (!lists_token(request.headers, "Upgrade", "websocket") ||
      !lists_token(request.headers, "Connection", "upgrade") ||
      request.headers.get("Sec-WebSocket-Version") != "13" || !decoded || decoded->size() != 16) {
    return std::nullopt;
  }
  return request;
}

}  // namespace

std::string accept_key(std::string_view key) {
  // The WebSocket protocol fixes this suffix. The client computes the same hash from the key it
  // sent and compares it with the answer.
  return base64::encode(crypto::sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

Result<WebSocket> WebSocket::accept(Descriptor socket, const Decide& decide) {
  std::string input;
  std::size_t head_end = 0;
  while ((head_end = input.find("\r\n\r\n")) == std::string::npos) {
    if (input.size() > max_request_bytes) {
      return fail(ErrorKind::not_upgrade, "opening request is too long");
    }
    TRY(read_some(socket.get(), input));
  }
  // The + 2 keeps the line end of the last header line but not the blank line after it.
  auto request = parse_upgrade(std::string_view(input).substr(0, head_end + 2));
  if (!request) return fail(ErrorKind::not_upgrade, "not a WebSocket upgrade request");
  auto decided = decide(*request);
  if (!decided) {
    TRY(write_all(socket.get(), std::format("HTTP/1.1 {} {}\r\n\r\n", decided.error(),
                                            http::reason_phrase(decided.error()))));
    return fail(ErrorKind::refused, std::format("upgrade refused with {}", decided.error()));
  }
  std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  answer += std::format("Sec-WebSocket-Accept: {}\r\n",
                        accept_key(*request->headers.get("Sec-WebSocket-Key")));
  for (const auto& [name, value] : *decided) {
    // Checked before any of the answer is sent: a line break inside a value would otherwise add
    // header lines of its own.
    if (!http::is_token(name) || !http::is_field_value(value)) {
      return fail(ErrorKind::io, "invalid header field for the upgrade answer");
    }
    answer += std::format("{}: {}\r\n", name, value);
  }
  answer += "\r\n";
  TRY(write_all(socket.get(), answer));
  WebSocket opened(std::move(socket));
  // A client may send frames right behind its request. Those bytes were read along with the head,
  // and dropping them would lose the start of the first frame.
  opened.input_ = input.substr(head_end + 4);
  return opened;
}

Result<void> WebSocket::queue(std::uint8_t opcode, std::string_view payload) {
  // Nothing may follow a close frame, so later sends fail here without touching `output_`.
  if (close_sent_) return fail(ErrorKind::closed, "the WebSocket is closed");
  // 0x80 marks the frame as final, since a message goes out as a single frame: the text "hi"
  // becomes 0x81, 0x02, "h", "i".
  output_.push_back(static_cast<char>(0x80 | opcode));
  if (payload.size() < 126) {
    output_.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    // Longer lengths follow the marker with the high byte first: 300 is written as 126, 0x01,
    // 0x2C.
    output_.push_back(static_cast<char>(126));
    output_.push_back(static_cast<char>(payload.size() >> 8));
    output_.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    output_.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      output_.push_back(
          static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
    }
  }
  output_.append(payload);
  if (opcode == op_close) close_sent_ = true;
  // If this fails with a timeout, the frame is still in `output_` and a later flush sends the
  // rest. Queueing the same message again would send it twice.
  return flush();
}

Result<void> WebSocket::send_text(std::string_view text) { return queue(op_text, text); }

Result<void> WebSocket::send_binary(std::string_view bytes) { return queue(op_binary, bytes); }

Result<void> WebSocket::close(std::uint16_t code, std::string_view reason) {
  std::string payload;
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  // Two bytes of the control payload are taken by the code, which leaves 123 for the reason.
  payload.append(reason.substr(0, max_control_payload - 2));
  TRY(queue(op_close, payload));
  return flush();
}

Result<void> WebSocket::flush() {
  while (!output_.empty()) {
    auto written = ::send(socket_.get(), output_.data(), output_.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(socket_error(errno));
    }
    // Only the bytes the socket took are removed, so after a timeout the next flush goes on at the
    // right byte, even in the middle of a frame.
    output_.erase(0, static_cast<std::size_t>(written));
  }
  return {};
}

Result<bool> WebSocket::take_frame(std::uint8_t& opcode, bool& final, std::string& payload) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input_.data());
  // False means that the frame is not complete yet. `input_` is then unchanged, and the next call
  // reads the header again from its first byte.
  if (input_.size() < 2) return false;
  final = (bytes[0] & 0x80) != 0;
  if ((bytes[0] & 0x70) != 0) return fail(ErrorKind::protocol, "reserved bits set in a frame");
  opcode = bytes[0] & 0x0F;
  // Clients must mask their frames and servers must not, which is why `queue` leaves this bit
  // clear.
  if ((bytes[1] & 0x80) == 0) return fail(ErrorKind::protocol, "unmasked frame from the client");
  std::uint64_t length = bytes[1] & 0x7F;
  std::size_t at = 2;
  if (length >= 126) {
    std::size_t extended = length == 126 ? 2 : 8;
    if (input_.size() < at + extended) return false;
    length = 0;
    for (std::size_t n = 0; n < extended; ++n) length = (length << 8) | bytes[at + n];
    at += extended;
  }
  if (is_control(opcode) && (length > max_control_payload || !final)) {
    return fail(ErrorKind::protocol, "malformed control frame");
  }
  // Tested before the payload has arrived, so an oversized frame is refused on its header alone.
  // The first comparison bounds `length`, so that the sum in the second cannot wrap around.
  if (length > max_message_bytes || fragments_.size() + length > max_message_bytes) {
    return fail(ErrorKind::protocol, "message too large");
  }
  if (input_.size() < at + 4 + length) return false;
  const unsigned char* mask = bytes + at;
  at += 4;
  payload.assign(input_, at, static_cast<std::size_t>(length));
  for (std::size_t n = 0; n < payload.size(); ++n) payload[n] ^= static_cast<char>(mask[n % 4]);
  // Must come after the unmasking, because `mask` points into `input_`.
  input_.erase(0, at + static_cast<std::size_t>(length));
  return true;
}

Result<Message> WebSocket::read() {
  if (close_received_) return fail(ErrorKind::closed, "the WebSocket is closed");
  TRY(flush());
  for (;;) {
    std::uint8_t opcode = 0;
    bool final = false;
    std::string payload;
    if (!TRY(take_frame(opcode, final, payload))) {
      // A timeout here loses nothing: partial frames stay in `input_` and earlier fragments in
      // `fragments_`, so `read` can be called again.
      TRY(read_some(socket_.get(), input_));
      continue;
    }
    switch (opcode) {
      case op_ping:
        // After our own close frame `queue` would fail, so the ping is then only reported. Reading
        // still goes on until the peer's close arrives.
        if (!close_sent_) TRY(queue(op_pong, payload));
        return Message{.kind = Message::Kind::ping, .data = std::move(payload)};
      case op_pong: return Message{.kind = Message::Kind::pong, .data = std::move(payload)};
      case op_close: {
        close_received_ = true;
        Message message{.kind = Message::Kind::close};
        if (payload.size() >= 2) {
          message.close_code =
              static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                         static_cast<unsigned char>(payload[1]));
          message.data = payload.substr(2);
        }
        if (!close_sent_) {
          // The reply echoes the code; a failure to write it changes nothing for the caller.
          (void)queue(op_close, payload.substr(0, std::min<std::size_t>(payload.size(), 2)));
        }
        return message;
      }
      case op_text:
      case op_binary:
        // `fragment_opcode_` is 0 while no fragmented message is open, which works because text
        // and binary are 1 and 2. Until the final continuation only control frames may come
        // between, and they leave this state alone.
        if (fragment_opcode_ != 0) return fail(ErrorKind::protocol, "interleaved data frames");
        if (final) {
          return Message{.kind = opcode == op_text ? Message::Kind::text : Message::Kind::binary,
                         .data = std::move(payload)};
        }
        fragment_opcode_ = opcode;
        fragments_ = std::move(payload);
        continue;
      case op_continuation:
        if (fragment_opcode_ == 0) return fail(ErrorKind::protocol, "continuation without a start");
        fragments_ += payload;
        if (final) {
          // The message takes its kind from the first fragment, as a continuation frame carries
          // none. The exchange empties `fragments_`, so `take_frame` measures the next message
          // from zero.
          Message message{
              .kind = fragment_opcode_ == op_text ? Message::Kind::text : Message::Kind::binary,
              .data = std::exchange(fragments_, {})};
          fragment_opcode_ = 0;
          return message;
        }
        continue;
      default: return fail(ErrorKind::protocol, "unknown frame opcode");
    }
  }
}

}  // namespace platform::websocket
