#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/src/http/headers.hpp"

namespace platform::http::testing {

class TestServer;

// A request as it arrived on the wire.
struct ReceivedRequest {
  std::string method;
  std::string target;  // as sent: "/a/../b", or "http://host/path" when sent to a proxy
  Headers headers;
  std::string body;
};

// One accepted connection, read and written by the server's handler on a thread of its own.
class Connection {
 public:
  Connection(int socket, TestServer& server) : socket_(socket), server_(server) {}

  // The next request: its head, and a body that a Content-Length announces. None once the
  // client has closed the connection.
  std::optional<ReceivedRequest> read_request();
  // Writes the bytes as they are; false once the client has gone.
  bool send(std::string_view bytes);
  // Waits until the client closes the connection; false if it is still open after `limit`.
  bool wait_for_close(std::chrono::milliseconds limit);

 private:
  int socket_;
  TestServer& server_;
  std::string pending_;
};

// A plain HTTP server on a loopback port, written against raw sockets so that a test controls
// every byte and every pause. Each connection goes to the handler on its own thread; what
// `read_request` reads is logged for the test to inspect. Destroying the server closes its
// connections and waits for the handlers.
class TestServer {
 public:
  using Handler = std::function<void(Connection&, const ReceivedRequest&)>;
  using ConnectionHandler = std::function<void(Connection&)>;

  // Answers each request on a connection with the handler, until the client closes it.
  explicit TestServer(Handler handler);
  // Hands each connection whole to the handler, which reads and writes it as it likes.
  explicit TestServer(ConnectionHandler handler);
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path = "") const;
  std::vector<ReceivedRequest> requests() const;
  int connections() const;

 private:
  friend class Connection;
  void accept_loop();
  void log(const ReceivedRequest& request);

  ConnectionHandler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;  // guarded by mutex_
  std::vector<int> sockets_;               // guarded by mutex_
  std::vector<std::thread> threads_;       // guarded by mutex_
  bool closing_ = false;                   // guarded by mutex_
  std::thread acceptor_;
};

// A whole response with the given status, headers and body, with its Content-Length.
std::string response(int status, std::string_view body, const Headers& headers = {});

// A loopback listener that never accepts, its queue already full, so that a new connection hangs
// in its handshake.
class StalledListener {
 public:
  StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  ~StalledListener();

  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::vector<int> fillers_;
};

// A port on which nothing listens.
std::uint16_t closed_port();

}  // namespace platform::http::testing
