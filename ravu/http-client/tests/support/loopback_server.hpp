#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ravu::http_client {

// A real HTTP server on 127.0.0.1 that answers each connection with the next scripted reply,
// written as raw bytes, and then closes it; the last reply serves every further connection. It
// keeps the head of every request it received. Stops when it goes.
class LoopbackServer {
 public:
  struct Reply {
    std::string bytes;
    // How long the connection stays open, silent, after the bytes were written.
    std::chrono::milliseconds hold{0};
  };

  explicit LoopbackServer(std::vector<Reply> replies);
  LoopbackServer(const LoopbackServer&) = delete;
  ~LoopbackServer();

  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path = "/") const;
  // The request heads received so far, in order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(int connection, const Reply& reply);

  std::vector<Reply> replies_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // guarded by mutex_
  std::thread thread_;
};

// A reply with this status line ("200 OK"), these header lines and this body, with a
// Content-Length unless the headers frame the body themselves.
std::string http_reply(std::string_view status, std::vector<std::string_view> headers,
                       std::string_view body);

}  // namespace ravu::http_client
