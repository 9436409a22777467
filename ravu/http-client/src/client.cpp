/*
 * Turns a caller's URL, method and headers into a request admitted by a scope, then sends it over
 * a connection tied to an address checked beforehand. `authorize` comes first and yields the value
 * that `execute` and `open_stream` consume. Both go through `open_response`, which resolves and
 * checks the host, builds a client for this one request and waits for the head. They differ
 * afterwards: `execute` collects the body under a deadline, while `open_stream` hands the transfer
 * to a `StreamingResponse` that its owner reads. Both count body bytes against the limit taken
 * from the scope.
 */
#include "ravu/http-client/src/client.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <netdb.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/text.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/http_methods.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::http_client {
namespace {

namespace phttp = platform::http;
namespace async = platform::async;

// Gives a bare `Error` the form that converts to a `ClientResult` of whatever value type the
// calling function returns.
std::unexpected<Error> failure(Error error) { return std::unexpected(error); }

// The standard methods in upper case; an extension method as written.
std::string method_name(std::string_view method) {
  auto upper = platform::text::to_upper(method);
  if (http_methods::is_standard(upper)) return upper;
  return std::string(method);
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  // The steady clock keeps changes of the wall clock out of the measurement. The clamp to zero
  // comes before the cast, since a negative count would turn into a huge unsigned number.
  const auto elapsed = std::chrono::steady_clock::now() - since;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

void note(const std::optional<RequestDiagnostic>& diagnostic, std::optional<std::uint16_t> status) {
  // No diagnostic means the recorder was not recording when the request started, so the call goes
  // unnoted even if recording has begun since.
  if (!diagnostic) return;
  diagnostics::record_http(diagnostic->method, diagnostic->host, status,
                           elapsed_ms(diagnostic->started));
}

// The system resolver's addresses for the host, in its order; nothing on a resolver error.
std::optional<std::vector<IpAddress>> resolve_blocking(const std::string& host,
                                                       std::uint16_t port) {
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are asked for. Naming the socket type keeps the resolver from
  // listing the same address once per socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const auto service = std::to_string(port);
  // On an error there is no list to free, so returning here leaks nothing.
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return std::nullopt;
  std::vector<IpAddress> addresses;
  for (auto* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      addresses.emplace_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    } else if (entry->ai_family == AF_INET6) {
      addresses.emplace_back(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    }
  }
  // The addresses were copied into the vector above, so the resolver's list can go.
  freeaddrinfo(found);
  return addresses;
}

using Resolved = std::optional<std::vector<IpAddress>>;

async::Task<void> resolve_on_pool(std::string host, std::uint16_t port,
                                  async::oneshot::Sender<Resolved> answer) {
  // The lambda may capture by reference because `host` and `port` are the coroutine's own
  // parameters and stay in its frame until the lookup has finished.
  answer.send(co_await async::blocking([&] { return resolve_blocking(host, port); }));
}

// The resolver's answer; nothing when it failed. The lookup runs on the blocking pool in a task
// of its own, so that a request abandoned at its deadline does not wait for a slow resolver.
async::Task<Resolved> resolve(std::string host, std::uint16_t port) {
  auto [sender, receiver] = async::oneshot::channel<Resolved>();
  async::spawn(resolve_on_pool(std::move(host), port, std::move(sender))).detach();
  auto answer = co_await receiver.receive();
  // A missing answer and a failed lookup both end as nothing, which `resolve_target` reports as
  // `resolve_failed`.
  co_return answer ? *std::move(answer) : std::nullopt;
}

// The checked address that the connection is pinned to, or nothing when the host is an IP
// literal that may be reached as it is.
async::Task<ClientResult<std::optional<std::string>>> resolve_target(phttp::Url url,
                                                                     bool allow_loopback) {
  const std::string host(url.hostname());
  if (const auto literal = parse_ip_address(host)) {
    if (is_private_network_address(*literal) &&
        !(allow_loopback && is_loopback_address(*literal))) {
      co_return failure(Error::private_network);
    }
    co_return std::nullopt;
  }
  const auto lower = platform::text::ascii_lower(host);
  // The name is refused before any lookup and whatever `allow_loopback` says; loopback is reached
  // by IP literal only. The second spelling is the same name with the DNS root dot.
  if (lower == "localhost" || lower == "localhost.") co_return failure(Error::private_network);
  const auto port = url.effective_port().value_or(url.scheme() == "https" ? 443 : 80);
  const auto addresses = co_await resolve(host, port);
  if (!addresses) co_return failure(Error::resolve_failed);
  // The address chosen here is the one the connection uses. Were the name looked up again on
  // connecting, the second answer could differ from the one that was checked.
  const auto selected = select_public_address(*addresses);
  if (!selected) co_return failure(selected.error());
  co_return address_text(*selected);
}

// The body and the headers it brings, ahead of the caller's.
Result<void> add_body(phttp::client::Request& out, Body body) {
  // One overload per alternative of `Body`: a new alternative does not compile until it is handled
  // here. Only the form can fail, when no random bytes are to be had.
  struct Visit {
    phttp::client::Request& out;
    Result<void> operator()(body::Empty&) { return {}; }
    Result<void> operator()(body::Bytes& bytes) {
      out.body = std::move(bytes.bytes);
      return {};
    }
    Result<void> operator()(body::MultipartBytes& multipart) {
      out.headers.add("Content-Type", "multipart/form-data; boundary=" + multipart.boundary);
      out.body = std::move(multipart.bytes);
      return {};
    }
    Result<void> operator()(body::Form& form) {
      // Twelve random bytes give 24 hex digits. A fresh boundary for each form makes it very
      // unlikely that a field's value contains it, which would split the part early.
      const auto boundary = "------------------------" +
                            platform::hex::encode(TRY(platform::crypto::random_bytes(12)));
      out.headers.add("Content-Type", "multipart/form-data; boundary=" + boundary);
      for (const auto& [name, value] : form.fields) {
        out.body += std::format("--{}\r\nContent-Disposition: form-data; name={}\r\n\r\n{}\r\n",
                                boundary, quoted(name), value);
      }
      // The closing delimiter has two more dashes at its end. A form without fields consists of
      // this line alone.
      out.body += std::format("--{}--\r\n", boundary);
      return {};
    }
  };
  return std::visit(Visit{out}, body);
}

// Members are destroyed in reverse order, so the response goes before the client it came from.
// Keep `client` declared first.
struct Opened {
  std::shared_ptr<phttp::client::Client> client;  // lives as long as the response's transfer
  phttp::client::Response response;
};

async::Task<ClientResult<Opened>> open_response(AuthorizedRequest request, Body body) {
  const auto& url = request.url();
  // Checked before `resolve_target`, which would otherwise look up an empty name.
  if (url.host().empty()) co_return failure(Error::invalid_url);
  auto pinned = co_await resolve_target(url, request.allow_loopback());
  if (!pinned) co_return failure(pinned.error());

  phttp::client::ClientSettings settings;
  // A redirect could lead to a host that neither the scope nor the address check has seen, so none
  // is followed.
  settings.options.max_redirects = 0;
  // A proxy would make the connection to the target itself, and the pinned address would no longer
  // decide where the request goes.
  settings.options.proxy = phttp::client::Proxy::none();
  settings.options.pinned_address = *pinned;
  auto client = std::make_shared<phttp::client::Client>(std::move(settings));

  phttp::client::Request sent{.method = request.method(), .url = url};
  // The body goes first so that its Content-Type precedes the caller's headers.
  if (!add_body(sent, std::move(body))) co_return failure(Error::request_failed);
  for (const auto& header : request.headers()) sent.headers.add(header.name, header.value);
  auto response = co_await client->send(std::move(sent));
  if (!response) co_return failure(request_error(response.error()));
  co_return Opened{std::move(client), *std::move(response)};
}

// Accepts tab and printable ASCII only. The cast matters where `char` is signed: byte 0xE9 would
// otherwise be compared as a negative number.
bool is_header_value_text(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

// Works in two passes: the first checks every value and collects the distinct lower-case names,
// the second gathers the values of each name. Set-Cookie: a, Date: x, set-cookie: b comes out as
// set-cookie a, set-cookie b, date x. One unacceptable value fails the whole response.
ClientResult<std::vector<std::pair<std::string, std::string>>> response_headers(
    const phttp::Headers& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> names;
  for (const auto& [field_name, value] : headers) {
    if (!is_header_value_text(value)) return failure(Error::invalid_response_header);
    auto name = platform::text::ascii_lower(field_name);
    if (std::ranges::find(names, name) == names.end()) names.push_back(std::move(name));
  }
  for (const auto& name : names) {
    for (auto value : headers.get_all(name)) out.emplace_back(name, std::string(value));
  }
  return out;
}

// Whether `total` plus `more` stays within `limit`, without overflowing.
bool within(std::uint64_t total, std::uint64_t more, std::uint64_t limit) {
  // The subtraction cannot wrap and shows that the sum will not either, so it must stand first.
  // With a limit of 100 and a total of 90, 10 more bytes pass and 11 do not.
  return more <= std::numeric_limits<std::uint64_t>::max() - total && total + more <= limit;
}

async::Task<ClientResult<Response>> send_request(AuthorizedRequest request, Body body,
                                                 std::optional<std::uint16_t>* observed_status) {
  // Read now, because the request is moved away on the next line.
  const auto limit = request.max_response_size();
  auto opened = co_await open_response(std::move(request), std::move(body));
  if (!opened) co_return failure(opened.error());
  auto& response = opened->response;
  *observed_status = response.status();
  // Runs before the body is read, so a redirect or an oversized announced length costs no
  // download.
  if (const auto verdict = check_response(response, limit)) co_return failure(*verdict);
  auto headers = response_headers(response.headers());
  if (!headers) co_return failure(headers.error());

  Response whole{.status = response.status(), .headers = *std::move(headers)};
  while (true) {
    auto chunk = co_await response.next_chunk();
    if (!chunk) co_return failure(request_error(chunk.error()));
    // A chunk result that holds no piece marks the end of the body.
    if (!*chunk) break;
    // Checked before appending, so the collected body never grows past the limit.
    if (!within(whole.body.size(), (*chunk)->size(), limit)) {
      co_return failure(Error::response_too_large);
    }
    whole.body += **chunk;
  }
  co_return whole;
}

}  // namespace

// Copies the method and host, so the note can still be written after the request has been moved
// into the sending coroutine.
std::optional<RequestDiagnostic> AuthorizedRequest::diagnostic() const {
  if (!diagnostics::recording()) return std::nullopt;
  return RequestDiagnostic{std::chrono::steady_clock::now(), method_, url_.host()};
}

ClientResult<void> AuthorizedRequest::set_last_event_id(std::string_view id) {
  bool found = false;
  for (auto& header : headers_) {
    // The loop goes on after a match, so that no duplicate header keeps an older id.
    if (phttp::same_name(header.name, "last-event-id")) {
      header.value = id;
      found = true;
    }
  }
  if (found) return {};
  // The cap concerns only an added header; replacing a value works even in a full request.
  if (headers_.size() >= max_request_headers) return failure(Error::invalid_header);
  headers_.push_back({"Last-Event-ID", std::string(id)});
  return {};
}

StreamingResponse::StreamingResponse(std::shared_ptr<phttp::client::Client> client,
                                     phttp::client::Response response,
                                     std::uint64_t max_response_size, std::optional<Error> verdict)
    : client_(std::move(client)),
      response_(std::move(response)),
      max_response_size_(max_response_size),
      verdict_(verdict) {}

std::optional<std::string_view> StreamingResponse::header(std::string_view name) const {
  return response_.headers().get(name);
}

// Keeps only the running count, not the pieces. It does not consult `verdict_`, so a caller that
// wants to refuse a bad head has to look at `verdict()` itself. A piece that would exceed the
// limit is dropped and left uncounted.
async::Task<ClientResult<std::optional<std::string>>> StreamingResponse::read() {
  auto chunk = co_await response_.next_chunk();
  if (!chunk) co_return failure(request_error(chunk.error()));
  if (*chunk) {
    if (!within(received_, (*chunk)->size(), max_response_size_)) {
      co_return failure(Error::response_too_large);
    }
    received_ += (*chunk)->size();
  }
  co_return *std::move(chunk);
}

ClientResult<AuthorizedRequest> authorize(std::string_view kind, std::string_view url,
                                          std::string_view method,
                                          std::vector<http_policy::Header> headers) {
  auto parsed = phttp::Url::parse(url);
  if (!parsed) return failure(Error::invalid_url);
  if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    return failure(Error::unsupported_scheme);
  }
  // The rights come from the security context current at the time of the call, which is why this
  // must run while a command is being handled.
  const auto caller = runtime::current_security_context();
  if (!caller || !caller->security) return failure(Error::denied);
  // Normalised before the scope check, so that the method the scope judges is the one later sent:
  // "get" is both checked and sent as "GET".
  auto name = method_name(method);
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& header : headers) names.push_back(header.name);
  std::optional<std::string_view> label;
  // Only an owner that is a window supplies a label; for other owners the scope check gets none.
  if (caller->owner && caller->owner->origin == owner::OwnerOrigin::window) {
    label = caller->owner->label;
  }
  const auto* scope =
      caller->security->validate_http_request_for_kind(label, kind, url, name, names);
  if (scope == nullptr) return failure(Error::denied);

  // The scope's limits are copied into the request, which therefore needs no pointer to the scope
  // afterwards.
  return AuthorizedRequest(*std::move(parsed), std::move(name), std::move(headers),
                           scope->max_response_size, scope->allow_loopback);
}

async::Task<ClientResult<Response>> execute(AuthorizedRequest request, Body body,
                                            std::chrono::milliseconds timeout) {
  const auto diagnostic = request.diagnostic();
  std::optional<std::uint16_t> observed_status;
  // Starts as the timeout error and stays so when the deadline passes before `send_request`
  // finishes.
  ClientResult<Response> result = failure(Error::timed_out);
  // A limit beyond the clock's range is no limit.
  constexpr auto longest =
      std::chrono::duration_cast<std::chrono::milliseconds>(async::Clock::Duration::max() / 2);
  // Half the clock's range leaves room to add the timeout to the present time without overflow.
  if (timeout >= longest) {
    result = co_await send_request(std::move(request), std::move(body), &observed_status);
  } else {
    auto limited = co_await async::timeout(
        timeout, send_request(std::move(request), std::move(body), &observed_status));
    if (limited) result = *std::move(limited);
  }
  // `send_request` stores the status as soon as the head arrives, so a call that fails or times
  // out during the body is still noted with its status.
  note(diagnostic, observed_status);
  co_return result;
}

async::Task<ClientResult<StreamingResponse>> open_stream(AuthorizedRequest request, Body body) {
  const auto diagnostic = request.diagnostic();
  const auto limit = request.max_response_size();
  auto opened = co_await open_response(std::move(request), std::move(body));
  // Noted once the head has come or the attempt has failed, so the recorded time leaves out the
  // reading of the body.
  note(diagnostic, opened ? std::optional(opened->response.status()) : std::nullopt);
  if (!opened) co_return failure(opened.error());
  auto verdict = check_response(opened->response, limit);
  co_return StreamingResponse(std::move(opened->client), std::move(opened->response), limit,
                              verdict);
}

std::optional<Error> check_response(const phttp::client::Response& head,
                                    std::uint64_t max_response_size) {
  // Covers the whole 3xx class, 304 included.
  if (head.status() >= 300 && head.status() <= 399) return Error::redirect_not_allowed;
  const auto encoding = head.headers().get("content-encoding");
  if (encoding) {
    const auto coding = platform::text::ascii_lower(*encoding);
    if (coding == "compress" || coding == "zstd") return Error::request_failed;
  }
  // An encoded body's length says nothing of its decoded size; that is counted as it is read.
  const bool identity = !encoding || platform::text::ascii_lower(*encoding) == "identity";
  if (const auto length = head.headers().get("content-length"); length && identity) {
    std::uint64_t announced = 0;
    const auto [end, error] =
        std::from_chars(length->data(), length->data() + length->size(), announced);
    // Only a value that is a number from start to end counts. With a limit of 1000, "1001" is
    // refused here and "1000" passes. Text that does not parse, or a number too large for 64 bits,
    // is ignored, and the count kept while reading decides.
    if (error == std::errc() && end == length->data() + length->size() &&
        announced > max_response_size) {
      return Error::response_too_large;
    }
  }
  return std::nullopt;
}

// Only two transport failures keep a meaning of their own; the rest become `request_failed`. A
// timeout reported by the transport looks the same to the caller as the deadline in `execute`.
Error request_error(const platform::Error& error) {
  if (error.is(phttp::client::ClientError::invalid_request)) return Error::invalid_header;
  if (error.is(phttp::client::ClientError::timed_out)) return Error::timed_out;
  return Error::request_failed;
}

}  // namespace ravu::http_client
