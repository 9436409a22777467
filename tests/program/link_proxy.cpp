#include "tests/program/link_proxy.hpp"

#include <charconv>
#include <format>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/text.hpp"
#include "platform/tests/support/loopback.hpp"

namespace zarno {
namespace {

using platform::loopback;

// Requests whose head is not whole by then are passed on unread.
constexpr std::size_t kLongestHead = 1 << 16;

// Writes all of the bytes; false when the peer has gone.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const auto wrote = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

// The value of the header in a request or reply head (its lines after the first), or empty.
std::string_view header(std::string_view head, std::string_view name) {
  for (auto at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size();) {
    const auto start = at + 2;
    const auto end = head.find("\r\n", start);
    const auto line = head.substr(start, end == std::string_view::npos ? end : end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos &&
        platform::text::ascii_lower(line.substr(0, colon)) == platform::text::ascii_lower(name)) {
      return platform::text::trim(line.substr(colon + 1));
    }
    at = end;
  }
  return {};
}

std::size_t number(std::string_view text, int base = 10) {
  std::size_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, base);
  return value;
}

// The body of a chunked reply, or what could be read of it.
std::string unchunked(std::string_view body) {
  std::string out;
  while (true) {
    const auto line = body.find("\r\n");
    if (line == std::string_view::npos) return out;
    const auto size = number(body.substr(0, line), 16);
    if (size == 0 || line + 2 + size > body.size()) return out;
    out += body.substr(line + 2, size);
    body.remove_prefix(std::min(body.size(), line + 4 + size));
  }
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Scripted";
  }
}

}  // namespace

// A client's connection and the one to the target made for it, with what the client has sent
// that is not yet passed on.
struct LinkProxy::Pair {
  int client;
  int upstream;
  std::string pending;
  std::size_t body_left = 0;  // bytes of a passed-on request's body still to come
  bool raw = false;           // past a request this proxy cannot read: everything passes
};

LinkProxy::LinkProxy(std::uint16_t target) : target_(target) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const auto address = loopback(0);
  EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener_, 64), 0);
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LinkProxy::~LinkProxy() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LinkProxy::url() const { return std::format("http://127.0.0.1:{}", port_); }

void LinkProxy::answer(std::string method, std::string path, Answer answer) {
  const std::scoped_lock lock(mutex_);
  scripts_.push_back({std::move(method), std::move(path), std::move(answer)});
}

std::optional<LinkProxy::Answer> LinkProxy::scripted(std::string_view method,
                                                     std::string_view path) {
  const std::scoped_lock lock(mutex_);
  for (const auto& script : scripts_) {
    const bool prefix = script.path.ends_with('/');
    if (script.method == method && (prefix ? path.starts_with(script.path) : path == script.path)) {
      return script.answer;
    }
  }
  return std::nullopt;
}

LinkProxy::Reply LinkProxy::forward(const Request& request, std::string_view body) const {
  std::string sent = request.head.substr(0, request.head.find("\r\n") + 2);
  for (auto at = sent.size(); at < request.head.size();) {
    const auto end = request.head.find("\r\n", at);
    if (end == std::string::npos) break;
    const auto line = std::string_view(request.head).substr(at, end - at);
    at = end + 2;
    const auto name = platform::text::ascii_lower(line.substr(0, line.find(':')));
    if (line.empty() || name == "content-length" || name == "connection" || name == "expect") {
      continue;
    }
    sent += line;
    sent += "\r\n";
  }
  sent += std::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
  sent += body;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = loopback(target_);
  std::string got;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      write_all(fd, sent)) {
    std::vector<char> buffer(1 << 16);
    for (ssize_t read = 0; (read = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
      got.append(buffer.data(), static_cast<std::size_t>(read));
    }
  }
  ::close(fd);
  const auto head_end = got.find("\r\n\r\n");
  const auto space = got.find(' ');
  if (head_end == std::string::npos || space == std::string::npos) return {};
  const auto head = std::string_view(got).substr(0, head_end);
  auto rest = std::string_view(got).substr(head_end + 4);
  Reply reply{.status = static_cast<int>(number(std::string_view(got).substr(space + 1, 3))),
              .body = {}};
  if (platform::text::ascii_lower(header(head, "transfer-encoding")) == "chunked") {
    reply.body = unchunked(rest);
  } else {
    reply.body = rest;
  }
  return reply;
}

bool LinkProxy::from_client(Pair& pair, const char* bytes, std::size_t size) {
  pair.pending.append(bytes, size);
  while (!pair.pending.empty()) {
    if (pair.raw || pair.body_left > 0) {
      const auto passed =
          pair.raw ? pair.pending.size() : std::min(pair.body_left, pair.pending.size());
      if (!write_all(pair.upstream, pair.pending.data(), passed)) return false;
      pair.pending.erase(0, passed);
      if (!pair.raw) pair.body_left -= passed;
      continue;
    }
    const auto head_end = pair.pending.find("\r\n\r\n");
    if (head_end == std::string::npos) {
      pair.raw = pair.pending.size() > kLongestHead;
      if (pair.raw) continue;
      return true;
    }
    const auto head = std::string_view(pair.pending).substr(0, head_end + 2);
    const auto method_end = head.find(' ');
    const auto target_end = head.find(' ', method_end + 1);
    const auto target = head.substr(method_end + 1, target_end - method_end - 1);
    Request request{.method = std::string(head.substr(0, method_end)),
                    .path = std::string(target.substr(0, target.find('?'))),
                    .head = std::string(head),
                    .body = {}};
    if (!header(head, "transfer-encoding").empty()) pair.raw = true;
    const auto length = number(header(head, "content-length"));
    const auto answer = pair.raw ? std::nullopt : scripted(request.method, request.path);
    if (!answer) {
      if (!write_all(pair.upstream, pair.pending.data(), head_end + 4)) return false;
      pair.pending.erase(0, head_end + 4);
      pair.body_left = length;
      continue;
    }
    if (pair.pending.size() < head_end + 4 + length) return true;
    request.body = pair.pending.substr(head_end + 4, length);
    const auto reply = (*answer)(request);
    write_all(pair.client,
              std::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: "
                          "{}\r\nConnection: close\r\n\r\n{}",
                          reply.status, reason(reply.status), reply.body.size(), reply.body));
    return false;
  }
  return true;
}

void LinkProxy::serve() {
  std::vector<Pair> pairs;
  const auto close_all = [&] {
    for (const auto& pair : pairs) {
      ::close(pair.client);
      ::close(pair.upstream);
    }
    pairs.clear();
  };
  std::vector<char> buffer(1 << 16);
  while (!stopping_) {
    if (state_ != State::open) {
      close_all();
      State dropping = State::dropping;
      state_.compare_exchange_strong(dropping, State::open);
    }
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    for (const auto& pair : pairs) {
      watched.push_back({pair.client, POLLIN, 0});
      watched.push_back({pair.upstream, POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
    std::vector<Pair> kept;
    for (std::size_t index = 0; index < pairs.size(); ++index) {
      auto& pair = pairs[index];
      bool alive = true;
      if ((watched[1 + 2 * index].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const auto got = ::recv(pair.client, buffer.data(), buffer.size(), 0);
        alive = got > 0 && from_client(pair, buffer.data(), static_cast<std::size_t>(got));
      }
      if (alive && (watched[2 + 2 * index].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const auto got = ::recv(pair.upstream, buffer.data(), buffer.size(), 0);
        alive = got > 0 && write_all(pair.client, buffer.data(), static_cast<std::size_t>(got));
      }
      if (alive) {
        kept.push_back(std::move(pair));
      } else {
        ::close(pair.client);
        ::close(pair.upstream);
      }
    }
    pairs = std::move(kept);
    if (watched[0].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0 && state_ != State::open) {
        ::close(client);
      } else if (client >= 0) {
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = loopback(target_);
        if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
          pairs.push_back({.client = client, .upstream = upstream});
        } else {
          ::close(upstream);
          ::close(client);
        }
      }
    }
  }
  close_all();
}

}  // namespace zarno
