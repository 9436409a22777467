/*
 * Runs small servers on loopback for client tests. An acceptor thread takes connections and starts
 * a thread for each, where the handler reads requests and sends raw bytes through a Connection.
 * Complete requests are logged in the server under its mutex, which also guards the socket and
 * thread lists. Shutdown wakes the blocked threads first, joins them and only then closes the
 * sockets. A second kind of listener never accepts, so connecting to it stalls.
 */
#include "platform/tests/http_client/test_server.hpp"

#include <charconv>
#include <format>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/text.hpp"

namespace platform::http::testing {
namespace {

// The port is left at zero for bind, so the kernel picks a free one; getsockname then writes it
// into address. The caller owns the returned descriptor.
int loopback_listener(std::uint16_t& port, int backlog = 16) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port = ntohs(address.sin_port);
  return listener;
}

}  // namespace

// Bytes past this request stay in pending_ and begin the next one, so requests sent back to back
// are not lost.
std::optional<ReceivedRequest> Connection::read_request() {
  char buffer[4096];
  const auto fill = [&] {
    const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  ReceivedRequest request;
  std::string_view head(pending_.data(), end);
  const auto first_line = head.substr(0, head.find("\r\n"));
  const auto space = first_line.find(' ');
  request.method = first_line.substr(0, space);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target starts at 4 and takes 6 - 3 - 1
  // = 2 characters.
  request.target = first_line.substr(space + 1, first_line.rfind(' ') - space - 1);
  head.remove_prefix(std::min(head.size(), first_line.size() + 2));
  while (!head.empty()) {
    const auto line = head.substr(0, head.find("\r\n"));
    head.remove_prefix(std::min(head.size(), line.size() + 2));
    const auto colon = line.find(':');
    request.headers.add(std::string(line.substr(0, colon)),
                        std::string(text::trim_bytes(line.substr(colon + 1), " \t")));
  }
  // head is a view into pending_, so this erase must wait until the headers are copied out.
  pending_.erase(0, end + 4);
  std::size_t length = 0;
  if (const auto announced = request.headers.get("Content-Length")) {
    std::from_chars(announced->data(), announced->data() + announced->size(), length);
  }
  while (pending_.size() < length) {
    if (!fill()) return std::nullopt;
  }
  request.body = pending_.substr(0, length);
  pending_.erase(0, length);
  server_.log(request);
  return request;
}

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would end
    // the process by default. After a short write the loop sends the rest.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool Connection::wait_for_close(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    // Rounded up, so that 0.4 ms left polls for 1 ms and does not count as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{.fd = socket_, .events = POLLIN};
    if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return false;
    if (::recv(socket_, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

TestServer::TestServer(Handler handler)
    : TestServer(ConnectionHandler([handler = std::move(handler)](Connection& connection) {
        while (auto request = connection.read_request()) handler(connection, *request);
      })) {}

TestServer::TestServer(ConnectionHandler handler) : handler_(std::move(handler)) {
  listener_ = loopback_listener(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Wakes handlers blocked in recv. The descriptors stay open until their threads are joined, so
    // no number can be reused under a running handler.
    for (const int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  // Joined without the lock, since a handler may still need it in log. The acceptor has ended, so
  // the list no longer grows.
  for (auto& thread : threads_) thread.join();
  for (const int socket : sockets_) ::close(socket);
}

std::string TestServer::url(std::string_view path) const {
  return std::format("http://127.0.0.1:{}{}", port_, path);
}

std::vector<ReceivedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int TestServer::connections() const {
  std::lock_guard lock(mutex_);
  // Sockets stay listed after a client leaves, so this counts closed connections too.
  return static_cast<int>(sockets_.size());
}

void TestServer::accept_loop() {
  for (;;) {
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    std::lock_guard lock(mutex_);
    // A connection accepted while the destructor ran has missed its shutdown loop, and a handler
    // blocked on it could hold up the join for good.
    if (closing_) {
      ::close(socket);
      return;
    }
    sockets_.push_back(socket);
    threads_.emplace_back([this, socket] {
      Connection connection(socket, *this);
      handler_(connection);
    });
  }
}

void TestServer::log(const ReceivedRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

std::string response(int status, std::string_view body, const Headers& headers) {
  std::string out = std::format("HTTP/1.1 {} Status\r\n", status);
  for (const auto& [name, value] : headers) out += std::format("{}: {}\r\n", name, value);
  // Added here, so a Content-Length among the given headers would be sent twice.
  out += std::format("Content-Length: {}\r\n\r\n", body.size());
  out += body;
  return out;
}

// port_ is declared before listener_, so its zero initializer runs first and does not overwrite
// the port stored by this call.
StalledListener::StalledListener() : listener_(loopback_listener(port_, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  // Connections that complete fill the queue; once it is full, the kernel drops further SYNs.
  // Non-blocking, the fillers' own connects are in progress (EINPROGRESS) or done.
  for (int i = 0; i < 4; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(filler);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

StalledListener::~StalledListener() {
  for (const int filler : fillers_) ::close(filler);
  ::close(listener_);
}

std::uint16_t closed_port() {
  std::uint16_t port = 0;
  ::close(loopback_listener(port));
  return port;
}

}  // namespace platform::http::testing
