/*
 * Speaks HTTP/1.1 over a plain blocking socket and splits the bytes that come back into a status
 * and a body. The request asks for the connection to be closed, so the reader takes the end of the
 * stream as the end of the answer and joins chunks only afterwards. A missing socket, a refused
 * connection or an unusable answer aborts the test.
 */
#include "server/tests/support/socket_client.hpp"

#include <format>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/src/text.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::server::api::testing {
namespace {

// The body of a chunked answer, joined.
std::string unchunk(std::string_view raw) {
  // Each chunk is a hexadecimal size line, its data and a closing CRLF. For
  // "5\r\nhello\r\n0\r\n\r\n" the first round appends "hello" and drops 1 + 2 + 5 + 2 = 10
  // characters; the size 0 then ends the loop.
  std::string body;
  while (true) {
    const auto line_end = raw.find("\r\n");
    if (line_end == raw.npos) break;
    const auto size = std::stoul(std::string(raw.substr(0, line_end)), nullptr, 16);
    if (size == 0) break;
    body += raw.substr(line_end + 2, size);
    raw.remove_prefix(line_end + 2 + size + 2);
  }
  return body;
}

}  // namespace

Reply fetch(std::uint16_t port, std::string_view method, std::string_view path,
            std::optional<std::string_view> token, std::uint64_t declared) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) abort_test("no socket", std::source_location::current());
  timeval wait{.tv_sec = 5, .tv_usec = 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    abort_test("cannot connect", std::source_location::current());
  }
  const auto authorization =
      token ? std::format("Authorization: Bearer {}\r\n", *token) : std::string();
  const auto head = std::format(
      "{} {} HTTP/1.1\r\nHost: test\r\nConnection: close\r\n{}Content-Length: {}\r\n\r\n", method,
      path, authorization, declared);
  // send may take only part of the head. With MSG_NOSIGNAL a closed peer gives an error instead of
  // a SIGPIPE that would end the test process.
  for (std::size_t sent = 0; sent < head.size();) {
    const auto wrote = ::send(socket, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) break;
    sent += static_cast<std::size_t>(wrote);
  }
  std::string raw;
  char buffer[8192];
  while (true) {
    const auto got = ::recv(socket, buffer, sizeof buffer, 0);
    // Zero is the end of the stream, a negative result an error or the timeout; what came before
    // it is still parsed.
    if (got <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(socket);

  const auto head_end = raw.find("\r\n\r\n");
  // The status digits stand at offsets 9 to 11, after "HTTP/1.1 ", so a shorter answer has none.
  if (raw.size() < 12 || head_end == raw.npos) {
    abort_test("no answer", std::source_location::current());
  }
  Reply reply{std::stoi(raw.substr(9, 3)), raw.substr(head_end + 4)};
  if (text::ascii_lower(raw.substr(0, head_end)).find("transfer-encoding: chunked") !=
      std::string::npos) {
    reply.body = unchunk(reply.body);
  }
  return reply;
}

}  // namespace zarno::server::api::testing
