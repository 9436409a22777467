/*
 * Sends HTTP requests and follows their redirects on top of a driver that performs the single
 * transfers. Client::send hands over to exchange, which merges headers and options, checks the
 * request and then loops: plan_for describes one hop, a Transfer runs it, and redirected derives
 * the next request from the answer. The last hop's transfer passes to the Response, through which
 * the body is read piece by piece. Whoever holds a transfer abandons it when it is no longer
 * wanted, first HopGuard and then Response.
 */
#include "platform/src/http/client/client.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <format>

#include "platform/src/http/client/driver.hpp"
#include "platform/src/http/client/no_proxy.hpp"
#include "platform/src/http/client/transfer.hpp"

namespace platform::http::client {
namespace {

using namespace std::chrono_literals;

// The bottom layer of options. The four fields set here are dereferenced without a check further
// down, so they must keep a value; the others may stay empty, which means no total or idle timeout
// and no pinned address.
const RequestOptions kDefaults{
    .connect_timeout = 30s,
    .max_redirects = 10,
    .proxy = Proxy::from_environment(),
    .accept_gzip = true,
};

template <class T>
std::optional<T> pick(const std::optional<T>& own, const std::optional<T>& base) {
  return own ? own : base;
}

Result<void> check_request(const Request& request) {
  if (!is_token(request.method)) {
    return fail(ClientError::invalid_request,
                std::format("invalid request method {}", quoted(request.method)));
  }
  // The message names the origin rather than the whole URL, which keeps the path and query out of
  // error texts.
  if (request.url.scheme() != "http" && request.url.scheme() != "https") {
    return fail(ClientError::invalid_request,
                std::format("cannot send a request to the {} URL {}", request.url.scheme(),
                            quoted(request.url.origin())));
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) {
      return fail(ClientError::invalid_request,
                  std::format("invalid header name {}", quoted(name)));
    }
    if (!is_field_value(value)) {
      // The value is left out of the message, since a header may carry a credential.
      return fail(ClientError::invalid_request,
                  std::format("the value of the header {} holds a control character", name));
    }
  }
  return {};
}

// The client's headers that the request does not set itself, then the request's own.
Headers merged_headers(const Headers& defaults, const Headers& own) {
  Headers headers;
  for (const auto& [name, value] : defaults) {
    // A name that the request sets replaces all the client's values for it, while names repeated
    // within one of the two sets are kept.
    if (!own.contains(name)) headers.add(name, value);
  }
  for (const auto& [name, value] : own) headers.add(name, value);
  return headers;
}

bool is_loopback(const Url& url) {
  switch (url.host_kind()) {
    case HostKind::ipv4: return url.host().starts_with("127.");
    case HostKind::ipv6: return url.host() == "[::1]" || url.host().starts_with("[::ffff:7f");
    case HostKind::name: {
      std::string_view name = url.host();
      // "localhost." with the final dot of a fully qualified name means the same host. The dot in
      // ".localhost" keeps out names like "mylocalhost".
      if (name.ends_with('.')) name.remove_suffix(1);
      return name == "localhost" || name.ends_with(".localhost");
    }
    case HostKind::none: return false;
  }
  return false;
}

// Other 3xx answers, such as 304, are not followed and reach the caller as they are.
bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address as it stands in a "host:port" pair: an IPv6 address in brackets.
Result<std::string> address_for_pair(std::string_view address) {
  // The URL parser serves as the check: an address with a colon is bracketed as IPv6, and whatever
  // parses as a name, like "example.com", is refused.
  const auto url = Url::parse(std::format(
      "http://{}/", address.contains(':') ? std::format("[{}]", address) : std::string(address)));
  if (!url || url->host_kind() == HostKind::name) {
    return fail(ClientError::invalid_request,
                std::format("the pinned address {} is not an IP address", quoted(address)));
  }
  return url->host();
}

// One hop of a request: what the driver is given to send it.
Result<detail::TransferPlan> plan_for(const Request& request, const RequestOptions& options,
                                      const std::optional<detail::Clock::time_point>& deadline,
                                      const std::optional<Url>& pinned_for) {
  const Url& url = request.url;
  detail::TransferPlan plan{
      .method = request.method,
      .url = url.without_fragment().text(),
      .origin = url.origin(),
      .headers = request.headers,
      .body = request.body,
      .connect_timeout = *options.connect_timeout,
      .deadline = deadline,
      .total_timeout = options.total_timeout,
      .idle_timeout = options.idle_timeout,
      .accept_gzip = *options.accept_gzip,
  };
  // The pin holds for the host and port of the first URL only. A redirect elsewhere is resolved
  // normally, and one that leads back is pinned again.
  const bool pinned = options.pinned_address && pinned_for &&
                      pinned_for->hostname() == url.hostname() &&
                      pinned_for->effective_port() == url.effective_port();
  if (pinned) {
    const auto port = *url.effective_port();
    plan.connect_to = std::format("{}:{}:{}:{}", url.host(), port,
                                  TRY(address_for_pair(*options.pinned_address)), port);
  } else if (!is_loopback(url)) {
    plan.proxy = options.proxy->for_destination(url);
  }
  return plan;
}

// The request that follows a redirect, or the reason it cannot be followed.
Result<Request> redirected(Request request, std::uint16_t status, std::string_view location) {
  // Location may be relative, so it is resolved against the URL that was just requested.
  auto target = request.url.join(location);
  if (!target) {
    return fail(
        Error(ClientError::redirects, target.error().text())
            .context(std::format("cannot follow the redirect from {}", request.url.origin())));
  }
  if (target->scheme() != "http" && target->scheme() != "https") {
    return fail(ClientError::redirects, std::format("the redirect from {} leads to a {} URL",
                                                    request.url.origin(), target->scheme()));
  }
  if (target->origin() != request.url.origin()) {
    // The caller's credentials were meant for the first origin only.
    for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie"}) {
      request.headers.remove(name);
    }
  }
  // A 303 turns everything but HEAD into GET, while 301 and 302 do so for POST only. A POST
  // answered with 302 goes on as a GET without its body; a PUT answered with 302, or a POST
  // answered with 307, is sent again unchanged.
  const bool to_get = status == 303 ? request.method != "HEAD"
                                    : (status == 301 || status == 302) && request.method == "POST";
  if (to_get) {
    request.method = "GET";
    request.body.clear();
    request.headers.remove("Content-Type");
  }
  request.url = *std::move(target);
  return request;
}

// Abandons the transfer when the hop is left, unless a response took it over.
struct HopGuard {
  std::shared_ptr<detail::Transfer> transfer;
  ~HopGuard() {
    // Moving the transfer into a Response leaves a null pointer here, so a successful hand-over
    // abandons nothing. Errors, further redirects and a destroyed coroutine all end in the call.
    if (transfer) transfer->abandon();
  }
};

}  // namespace

bool is_transport(const Error& error) {
  // An error without a kind, or with a kind of another enumeration, matches none of these and
  // gives false.
  return std::ranges::any_of(
      std::array{ClientError::resolve, ClientError::connect, ClientError::tls,
                 ClientError::timed_out, ClientError::cancelled, ClientError::transfer},
      [&](ClientError kind) { return error.is(kind); });
}

std::optional<std::string> Proxy::for_destination(const Url& url) const {
  switch (mode_) {
    case Mode::none: return std::nullopt;
    case Mode::explicit_url: return url_;
    case Mode::environment: break;
  }
  // Takes the first name that is set and not empty, so the lower-case spelling wins and an empty
  // one falls through to the upper-case one.
  const auto variable = [](std::array<const char*, 2> names) -> std::optional<std::string_view> {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      if (value != nullptr && *value != '\0') return value;
    }
    return std::nullopt;
  };
  const bool secure = url.scheme() == "https";
  const auto proxy = variable(secure ? std::array{"https_proxy", "HTTPS_PROXY"}
                                     : std::array{"http_proxy", "HTTP_PROXY"});
  if (!proxy) return std::nullopt;
  if (const auto exempt = variable({"no_proxy", "NO_PROXY"});
      exempt && bypasses_proxy(*exempt, url.hostname(), url.effective_port().value_or(0))) {
    return std::nullopt;
  }
  // Copied into a string, because the view points into the environment itself.
  return std::string(*proxy);
}

// Works field by field, with this object's value winning. Calls can be chained from the most
// specific layer to the most general, as exchange does with request, client and defaults.
RequestOptions RequestOptions::over(const RequestOptions& base) const {
  return {
      .connect_timeout = pick(connect_timeout, base.connect_timeout),
      .total_timeout = pick(total_timeout, base.total_timeout),
      .idle_timeout = pick(idle_timeout, base.idle_timeout),
      .max_redirects = pick(max_redirects, base.max_redirects),
      .proxy = pick(proxy, base.proxy),
      .pinned_address = pick(pinned_address, base.pinned_address),
      .accept_gzip = pick(accept_gzip, base.accept_gzip),
  };
}

Response::Response(std::uint16_t status, Headers headers, Url url,
                   std::shared_ptr<detail::Transfer> transfer)
    : status_(status),
      headers_(std::move(headers)),
      url_(std::move(url)),
      transfer_(std::move(transfer)) {}

Response::Response(Response&&) noexcept = default;

Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    // The transfer held so far is abandoned before it is replaced, as the destructor would have
    // done. Moving the pointer leaves `other` without one, so its destructor does nothing.
    if (transfer_) transfer_->abandon();
    status_ = other.status_;
    headers_ = std::move(other.headers_);
    url_ = std::move(other.url_);
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

Response::~Response() {
  if (transfer_) transfer_->abandon();
}

async::Task<Result<std::optional<std::string>>> Response::next_chunk() {
  // Needs a transfer, so it must not be called on a Response that was moved from.
  return transfer_->next_chunk();
}

async::Task<Result<std::string>> Response::read_all(std::size_t max_size) {
  const auto too_large = [&] {
    return fail(ClientError::too_large, std::format("the response from {} is larger than {} bytes",
                                                    url_.origin(), max_size));
  };
  // An announced length allows refusal before any of the body is read. With a Content-Encoding the
  // number counts encoded bytes and says nothing about the decoded size, so it is not used.
  if (const auto length = headers_.get("Content-Length");
      length && !headers_.contains("Content-Encoding")) {
    std::uint64_t announced = 0;
    const auto [end, error] = std::from_chars(length->begin(), length->end(), announced);
    // A length that does not parse as a whole is ignored; the loop below enforces the limit
    // anyway.
    if (error == std::errc() && end == length->end() && announced > max_size) co_return too_large();
  }
  std::string body;
  for (;;) {
    auto piece = CO_TRY(co_await transfer_->next_chunk());
    if (!piece) co_return body;
    // body.size() never exceeds max_size, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a piece of 2 still fits and one of 3 fails.
    if (piece->size() > max_size - body.size()) co_return too_large();
    body += *piece;
  }
}

Client::Client(ClientSettings settings)
    : settings_(std::make_shared<const ClientSettings>(std::move(settings))),
      driver_(std::make_shared<detail::Driver>()) {}

Client::~Client() { driver_->stop(); }

async::Task<Result<Response>> Client::send(Request request) const {
  // The coroutine gets its own shares of the driver and the settings, so they stay alive even if
  // the Client goes while it is suspended.
  return exchange(driver_, settings_, std::move(request));
}

async::Task<Result<Response>> Client::exchange(std::shared_ptr<detail::Driver> driver,
                                               std::shared_ptr<const ClientSettings> settings,
                                               Request request) {
  // Merged before the check, so that the client's own headers are checked too. It happens once, so
  // credentials removed at a redirect do not come back on later hops.
  request.headers = merged_headers(settings->headers, request.headers);
  CO_TRY(check_request(request));
  const RequestOptions options = request.options.over(settings->options).over(kDefaults);
  std::optional<detail::Clock::time_point> deadline;
  // Fixed once before the loop, so the total timeout spans all redirects together instead of
  // starting anew at each hop.
  if (options.total_timeout) deadline = detail::Clock::now() + *options.total_timeout;
  // A copy of the first URL, because request.url changes with each redirect.
  const std::optional<Url> pinned_for =
      options.pinned_address ? std::optional(request.url) : std::nullopt;

  for (unsigned redirects = 0;; ++redirects) {
    // The guard lives for one pass of the loop, so the transfer of a redirect answer is abandoned
    // before the next hop starts.
    HopGuard hop{
        detail::Transfer::start(driver, CO_TRY(plan_for(request, options, deadline, pinned_for)))};
    auto head = CO_TRY(co_await hop.transfer->head());
    const auto location = head.headers.get("Location");
    // With a limit of 0 the redirect answer itself is the result, not an error; so is one that has
    // no Location.
    if (!is_redirect(head.status) || !location || *options.max_redirects == 0) {
      co_return Response(head.status, std::move(head.headers), std::move(request.url),
                         std::move(hop.transfer));
    }
    // `redirects` counts those already followed. With a limit of 10, ten are followed and the
    // eleventh redirect answer fails here.
    if (redirects == *options.max_redirects) {
      co_return fail(ClientError::redirects,
                     std::format("the request to {} was redirected more than {} times",
                                 request.url.origin(), *options.max_redirects));
    }
    request = CO_TRY(redirected(std::move(request), head.status, *location));
  }
}

}  // namespace platform::http::client
