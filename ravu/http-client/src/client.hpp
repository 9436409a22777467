#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/url.hpp"
#include "ravu/http-client/src/error.hpp"
#include "ravu/http-client/src/policy.hpp"

// Outbound HTTP on behalf of a window. Every request is first admitted by one of the caller's
// HTTP scopes and then passes fixed guards: http and https only, no private or loopback address
// (loopback only by IP literal, where the scope allows it), the checked address pinned for the
// connection, no redirects, no proxy, a size limit from the scope. Each call is noted in the
// flight recorder, without its path or query. Nothing is shared between requests.
namespace ravu::http_client {

// When the flight recorder was recording as a request started: what it will note.
struct RequestDiagnostic {
  std::chrono::steady_clock::time_point started;
  std::string method;
  std::string host;  // serialised, an IPv6 address in brackets; empty without a host
};

// A request that a scope admitted; only `authorize` makes one. A plain value.
class AuthorizedRequest {
 public:
  const platform::http::Url& url() const { return url_; }
  const std::string& method() const { return method_; }
  const std::vector<http_policy::Header>& headers() const { return headers_; }
  std::uint64_t max_response_size() const { return max_response_size_; }
  bool allow_loopback() const { return allow_loopback_; }

  // A diagnostic starting now while the flight recorder records; nothing otherwise.
  std::optional<RequestDiagnostic> diagnostic() const;

  // Gives every "Last-Event-ID" header (any case) the id, or adds one; `invalid_header` when
  // none is there and the request already has 64 headers.
  ClientResult<void> set_last_event_id(std::string_view id);

 private:
  friend ClientResult<AuthorizedRequest> authorize(std::string_view, std::string_view,
                                                   std::string_view,
                                                   std::vector<http_policy::Header>);
  AuthorizedRequest(platform::http::Url url, std::string method,
                    std::vector<http_policy::Header> headers, std::uint64_t max_response_size,
                    bool allow_loopback)
      : url_(std::move(url)),
        method_(std::move(method)),
        headers_(std::move(headers)),
        max_response_size_(max_response_size),
        allow_loopback_(allow_loopback) {}

  platform::http::Url url_;
  std::string method_;
  std::vector<http_policy::Header> headers_;
  std::uint64_t max_response_size_ = 0;
  bool allow_loopback_ = false;
};

// The most headers a request may carry.
inline constexpr std::size_t max_request_headers = 64;

// A request body.
namespace body {
struct Empty {};
// Sent unchanged; no Content-Type is added.
struct Bytes {
  std::string bytes;
};
// Text fields sent as multipart/form-data under a boundary of the client's choosing.
struct Form {
  std::vector<std::pair<std::string, std::string>> fields;
};
// A multipart body built by the caller, sent with its Content-Type.
struct MultipartBytes {
  std::string boundary;
  std::string bytes;
};
}  // namespace body
using Body = std::variant<body::Empty, body::Bytes, body::Form, body::MultipartBytes>;

// A whole answer. Header names are in lower case, in the order in which each name first came;
// the values of a repeated name stand together in their order.
struct Response {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// An answer whose head has come; its body is read piece by piece, under the size limit. Owned by
// one task; dropping it ends the transfer.
class StreamingResponse {
 public:
  std::uint16_t status() const { return response_.status(); }
  // The first value of the header (any case), or nothing.
  std::optional<std::string_view> header(std::string_view name) const;
  // What `check_response` said of the head.
  std::optional<Error> verdict() const { return verdict_; }

  // The next piece of the body, or nothing at its end. `response_too_large` once the pieces read
  // add up to more than the limit.
  platform::async::Task<ClientResult<std::optional<std::string>>> read();

 private:
  friend platform::async::Task<ClientResult<StreamingResponse>> open_stream(AuthorizedRequest,
                                                                            Body);
  StreamingResponse(std::shared_ptr<platform::http::client::Client> client,
                    platform::http::client::Response response, std::uint64_t max_response_size,
                    std::optional<Error> verdict);

  std::shared_ptr<platform::http::client::Client> client_;  // lives as long as its transfer
  platform::http::client::Response response_;
  std::uint64_t max_response_size_;
  std::uint64_t received_ = 0;
  std::optional<Error> verdict_;
};

// Admits the request by one of the calling window's HTTP scopes of `kind`. Must be called while a
// command is being handled; outside that, and without an admitting scope, `denied`.
ClientResult<AuthorizedRequest> authorize(std::string_view kind, std::string_view url,
                                          std::string_view method,
                                          std::vector<http_policy::Header> headers);

// Sends the request and reads the whole answer, all within `timeout`; notes the call in the
// flight recorder whatever the outcome. Only a task may call it.
platform::async::Task<ClientResult<Response>> execute(AuthorizedRequest request, Body body,
                                                      std::chrono::milliseconds timeout);

// Sends the request and gives the answer once its head has come, with no time limit of its own;
// the head's verdict is kept in the answer rather than failing here. Only a task may call it.
platform::async::Task<ClientResult<StreamingResponse>> open_stream(AuthorizedRequest request,
                                                                   Body body);

// What a response head says against the limit: a redirect, a body coding the client cannot
// decode ("compress", "zstd"), or an announced length above `max_response_size`.
std::optional<Error> check_response(const platform::http::client::Response& head,
                                    std::uint64_t max_response_size);

// The scoped error for a failure of the transport.
Error request_error(const platform::Error& error);

}  // namespace ravu::http_client
