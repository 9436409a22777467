/*
 * Sends raw bytes to a local server and parses the replies. fill moves received bytes into
 * buffer_; line and take cut lines and counted runs from its front, and the reply methods build on
 * those two. What one call does not use stays buffered for the next, so a body left unread would
 * be taken for the head of the next reply.
 */
#include "platform/tests/http_server/raw_client.hpp"

#include <charconv>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform::http {

// A failure to bind or connect leaves socket_ at -1, which connected reports. The source port
// stays zero, so the kernel picks one.
RawClient::RawClient(std::uint16_t port, std::string_view source) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval wait{.tv_sec = 5, .tv_usec = 0};
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  const std::string source_text(source);
  if (::inet_pton(AF_INET, source_text.c_str(), &from.sin_addr) != 1 ||
      ::bind(socket_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    close();
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
}

RawClient::~RawClient() { close(); }

void RawClient::close() {
  if (socket_ >= 0) ::close(socket_);
  // Reset so that a second close, such as the destructor's, does nothing.
  socket_ = -1;
}

void RawClient::send(std::string_view bytes) {
  while (!bytes.empty() && socket_ >= 0) {
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool RawClient::fill() {
  if (socket_ < 0) return false;
  char chunk[16 * 1024];
  const auto got = ::recv(socket_, chunk, sizeof chunk, 0);
  // End of stream, an error and a timeout all look the same to callers.
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::optional<std::string> RawClient::line() {
  for (;;) {
    if (const auto end = buffer_.find("\r\n"); end != buffer_.npos) {
      auto text = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return text;
    }
    if (!fill()) return std::nullopt;
  }
}

bool RawClient::take(std::size_t size, std::string& into) {
  while (buffer_.size() < size) {
    // On failure the bytes read so far stay in buffer_, and into is untouched.
    if (!fill()) return false;
  }
  into.append(buffer_, 0, size);
  buffer_.erase(0, size);
  return true;
}

std::optional<RawClient::Reply> RawClient::reply_head() {
  auto status_line = line();
  // An interim "100 Continue" comes before the answer itself.
  while (status_line && status_line->starts_with("HTTP/1.1 100 ")) {
    // Drops the blank line that ends the interim head.
    line();
    status_line = line();
  }
  if (!status_line || status_line->size() < 12) return std::nullopt;
  Reply reply;
  // In "HTTP/1.1 200" the code is at 9 to 11, hence the minimum of 12 characters above.
  std::from_chars(status_line->data() + 9, status_line->data() + 12, reply.status);
  while (auto field = line()) {
    if (field->empty()) return reply;
    const auto colon = field->find(':');
    auto value = field->substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    reply.headers.add(field->substr(0, colon), value);
  }
  return std::nullopt;
}

std::optional<std::string> RawClient::chunk() {
  const auto size_line = line();
  if (!size_line) return std::nullopt;
  std::size_t size = 0;
  std::from_chars(size_line->data(), size_line->data() + size_line->size(), size, 16);
  std::string data;
  // A size line of 1a means 26 bytes plus CRLF, so 28 are taken and then cut to 26. For the
  // closing chunk of size 0 the CRLF is taken too, which keeps it out of the next reply.
  if (!take(size + 2, data)) return std::nullopt;
  data.resize(size);
  if (size == 0) return std::nullopt;
  return data;
}

std::optional<RawClient::Reply> RawClient::reply(bool to_head) {
  auto reply = reply_head();
  // A reply to HEAD may announce a length though no body follows, and reading one would wait in
  // vain.
  if (!reply || to_head) return reply;
  if (reply->headers.get("transfer-encoding") == "chunked") {
    while (auto data = chunk()) reply->body += *data;
  } else if (const auto length = reply->headers.get("content-length")) {
    std::size_t size = 0;
    std::from_chars(length->data(), length->data() + length->size(), size);
    if (!take(size, reply->body)) return std::nullopt;
  }
  return reply;
}

bool RawClient::closed_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Counted from one fixed deadline, so data that keeps arriving does not extend the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{.fd = socket_, .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char dropped[16 * 1024];
    if (::recv(socket_, dropped, sizeof dropped, 0) <= 0) return true;
  }
}

}  // namespace platform::http
