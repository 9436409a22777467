#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/http/url.hpp"

namespace platform::http::client {

// The kinds of failure that callers of the client tell apart. An HTTP status is never a failure:
// a 404 or a 500 is a response like any other.
enum class ClientError {
  invalid_request,  // a method, header or URL that cannot be sent
  resolve,          // the host name (or the proxy's) did not resolve
  connect,          // no connection could be made
  tls,              // the TLS handshake or the certificate check failed
  timed_out,        // a connect, total or idle time-out struck
  too_large,        // the body passed the caller's size limit
  redirects,        // too many redirects, or one that cannot be followed
  cancelled,        // the client was closed while the request was open
  transfer,         // the connection broke, or the answer was not valid HTTP
};

// Whether the failure says nothing of the server's answer: the request may never have reached
// it (a name that did not resolve, no connection, a failed handshake, a time-out, a broken
// connection, or a client closed meanwhile). Pure.
bool is_transport(const Error& error);

// Where requests go when they do not go straight to the server. Loopback destinations never go
// through a proxy, and neither does a request with a pinned address.
class Proxy {
 public:
  // Straight to the server.
  static Proxy none() { return Proxy(Mode::none, {}); }
  // The proxy that the environment names: http_proxy (else HTTP_PROXY) for http URLs,
  // https_proxy (else HTTPS_PROXY) for https URLs; none when the variable is unset or empty, or
  // when no_proxy (else NO_PROXY) exempts the destination (see `bypasses_proxy`).
  static Proxy from_environment() { return Proxy(Mode::environment, {}); }
  // This proxy, given as "http://host:port" (or "https://...", "socks5://...").
  static Proxy at(std::string url) { return Proxy(Mode::explicit_url, std::move(url)); }

  // The proxy to use for this destination, or none.
  std::optional<std::string> for_destination(const Url& url) const;

  bool operator==(const Proxy&) const = default;

 private:
  enum class Mode { none, environment, explicit_url };
  Proxy(Mode mode, std::string url) : mode_(mode), url_(std::move(url)) {}

  Mode mode_;
  std::string url_;
};

// How one request is sent. A field left unset takes the client's setting, and a field that the
// client leaves unset too takes the default named beside it.
struct RequestOptions {
  // Longest wait for the connection, TLS included (default 30 seconds).
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Longest time from the start to the end of the body, redirects included (default none).
  std::optional<std::chrono::milliseconds> total_timeout;
  // Longest silence of the server once connected: before the head and between two pieces of
  // the body. The clock stops while the transfer waits for a caller that has fallen behind in
  // reading (default none).
  std::optional<std::chrono::milliseconds> idle_timeout;
  // How many redirects are followed; 0 answers a redirect as it is (default 10).
  std::optional<unsigned> max_redirects;
  // Default: Proxy::from_environment().
  std::optional<Proxy> proxy;
  // An IP address that the URL's host is taken to have: the connection goes there, with no name
  // lookup and no proxy, on a connection of its own. The URL (and so the Host header and TLS
  // name) is kept. A redirect to another host or port is looked up as usual.
  std::optional<std::string> pinned_address;
  // Asks for gzip or deflate and decodes the body (default true). Without it the body comes as
  // the server sent it.
  std::optional<bool> accept_gzip;

  // These options, with each unset field taken from `base`.
  RequestOptions over(const RequestOptions& base) const;
};

// One request. Headers are sent in order, as given; the client adds only Host, Content-Length,
// Accept-Encoding with accept_gzip, and what a proxy needs. A plain value.
struct Request {
  std::string method = "GET";
  Url url;
  Headers headers;
  std::string body;
  RequestOptions options;
};

// What a client applies to every request it sends.
struct ClientSettings {
  // Sent before each request's own headers, unless the request has a header of the same name.
  Headers headers;
  RequestOptions options;
};

namespace detail {
class Driver;
class Transfer;
}  // namespace detail

// An answer whose head has come. Its body is read piece by piece with `next_chunk`, or whole with
// `read_all`; dropping the response ends the transfer and closes its connection unless the body
// was read to its end. Owned and used by one task at a time.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const { return status_; }
  const Headers& headers() const { return headers_; }
  // The URL that gave this answer: the request's own, or the last redirect's.
  const Url& url() const { return url_; }

  // The next piece of the body, as it came off the wire (decoded when gzip was accepted), or none
  // at the end. A failure ends the body; a call after the end or a failure gives the same again.
  async::Task<Result<std::optional<std::string>>> next_chunk();

  // The rest of the body. Fails with `too_large`, without reading, when the Content-Length of an
  // unencoded body announces more than `max_size` bytes, and as soon as more than that comes.
  async::Task<Result<std::string>> read_all(std::size_t max_size);

 private:
  friend class Client;
  Response(std::uint16_t status, Headers headers, Url url,
           std::shared_ptr<detail::Transfer> transfer);

  std::uint16_t status_;
  Headers headers_;
  Url url_;
  std::shared_ptr<detail::Transfer> transfer_;
};

// An HTTP and HTTPS client with TLS, redirects, proxies and time-outs. One thread of its own
// drives all its transfers and keeps connections for reuse; requests from any task, on any thread,
// may be open at once. Closing the client (destroying it) ends the requests still open: their
// waits fail with `cancelled`. Owned by whoever needs it.
class Client {
 public:
  explicit Client(ClientSettings settings = {});
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // Sends the request and waits for the head of the final answer, following redirects as the
  // options allow. A redirect to another origin does not carry the Authorization header; a 303,
  // and a 301 or 302 after a POST, go on as a GET without a body. Cancelling the waiting task
  // ends the transfer. The task does not refer to the client, which may go before it.
  async::Task<Result<Response>> send(Request request) const;

  const ClientSettings& settings() const { return *settings_; }

 private:
  static async::Task<Result<Response>> exchange(std::shared_ptr<detail::Driver> driver,
                                                std::shared_ptr<const ClientSettings> settings,
                                                Request request);

  std::shared_ptr<const ClientSettings> settings_;
  std::shared_ptr<detail::Driver> driver_;
};

}  // namespace platform::http::client
