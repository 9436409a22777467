/*
 * Carries out the plug-in's single requests. The three public commands differ only in the `Shape`
 * they pass to `handle`, which reads the typed arguments with `read_call` and gives them to
 * `do_request` for the remaining checks, the authorization and the sending. Errors in a member's
 * type answer the command's whole shape text, while values of the right type that are out of range
 * get a text of their own. `collect_headers` also serves the event streams, so a change to its
 * rules reaches both.
 */
#include "ravu/plugins/http/src/requests.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

#include "platform/src/base64.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/http-client/src/client.hpp"

namespace ravu::plugins::http {
namespace {

namespace async = platform::async;
using http_client::http_policy::Header;
using http_client::http_policy::HeaderVerdict;

constexpr std::string_view get_shape =
    "Invalid arguments: expected { url: string; timeoutMs?: number | null }";
constexpr std::string_view post_shape =
    "Invalid arguments: expected { url: string; body?: string | null; timeoutMs?: number | null }";
constexpr std::string_view request_shape =
    "Invalid arguments: expected { url: string; method?: string | null; body?: string | null; "
    "timeoutMs?: number | null }";

constexpr std::array<std::string_view, 7> supported_methods = {"GET",   "POST", "PUT",    "DELETE",
                                                               "PATCH", "HEAD", "OPTIONS"};

// Used when timeoutMs is absent or null.
constexpr std::chrono::milliseconds default_timeout{30'000};

using runtime::refuse;

// The member, or null when it is absent.
const json::Value& member(const json::Value& arguments, std::string_view key) {
  // Static because the function returns a reference: a local null would be gone when the caller
  // reads it.
  static const json::Value absent;
  const auto* object = arguments.if_object();
  const auto* value = object != nullptr ? object->if_contains(key) : nullptr;
  return value != nullptr ? *value : absent;
}

// An optional string member: nothing when absent or null; false when it has another type.
std::optional<std::optional<std::string>> optional_string(const json::Value& arguments,
                                                          std::string_view key) {
  const auto& value = member(arguments, key);
  // The inner optional is empty for an absent value, the outer one for a wrong type. Callers must
  // test the outer one first.
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return std::nullopt;
  return std::optional<std::string>(std::string(value.get_string()));
}

// timeoutMs: nothing when absent or null; false unless an integer in the signed 64-bit range.
std::optional<std::optional<std::int64_t>> optional_timeout(const json::Value& arguments) {
  const auto& value = member(arguments, "timeoutMs");
  if (value.is_null()) return std::optional<std::int64_t>();
  if (value.is_int64()) return std::optional(value.get_int64());
  // A value held as unsigned is accepted up to 9223372036854775807; one more would not fit the
  // signed result. A fraction such as 1.5 is neither kind of integer and is refused below.
  if (value.is_uint64() &&
      value.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::optional(static_cast<std::int64_t>(value.get_uint64()));
  }
  return std::nullopt;
}

// The arguments after the type checks alone: the method may still be unsupported and the timeout
// zero or negative until `do_request` has looked at them.
struct Call {
  std::string url;
  std::string method;
  std::optional<std::string> body;
  std::optional<std::int64_t> timeout_ms;
};

enum class Shape { get, post, request };

// Reads only the members that the shape knows: a "method" given to "http:get" or "http:post" is
// ignored, as is a "body" given to "http:get".
std::expected<Call, std::string> read_call(const json::Value& arguments, Shape shape) {
  const auto shape_text = shape == Shape::get    ? get_shape
                          : shape == Shape::post ? post_shape
                                                 : request_shape;
  auto url = plugin::required_string(arguments, "url", shape_text);
  if (!url) return refuse(shape_text);
  Call call{.url = std::string(*url), .method = shape == Shape::post ? "POST" : "GET"};
  if (shape == Shape::request) {
    const auto method = optional_string(arguments, "method");
    if (!method) return refuse(shape_text);
    // An absent or null method leaves the GET set above.
    if (*method) call.method = **method;
  }
  if (shape != Shape::get) {
    auto body = optional_string(arguments, "body");
    if (!body) return refuse(shape_text);
    call.body = *std::move(body);
  }
  const auto timeout = optional_timeout(arguments);
  if (!timeout) return refuse(shape_text);
  call.timeout_ms = *timeout;
  return call;
}

json::Value result_record(http_client::Response response, bool binary) {
  json::Object headers;
  // Assigning by name keeps one value for a repeated header, the last: "Set-Cookie: a=1" followed
  // by "Set-Cookie: b=2" leaves "b=2".
  for (auto& [name, value] : response.headers) headers[name] = value;
  json::Object record;
  record["status"] = response.status;
  if (binary) {
    json::Object body;
    body["base64"] = platform::base64::encode(response.body);
    // Points into `headers`, so the type must be read before the headers are moved into the
    // record.
    const auto* type = headers.if_contains("content-type");
    body["mimeType"] = type != nullptr ? type->as_string() : "application/octet-stream";
    // The count of the raw bytes, not of the base64 text: 4 bytes encode to 8 characters and give
    // a size of 4.
    body["size"] = response.body.size();
    record["headers"] = std::move(headers);
    record["body"] = std::move(body);
  } else {
    record["headers"] = std::move(headers);
    // Bytes that are not valid UTF-8 are replaced, so a caller that needs them unchanged must ask
    // for "binary".
    record["body"] = platform::utf8::lossy(response.body);
  }
  return record;
}

// Checks run in a fixed order, responseType, method, timeout, headers and URL, and the first
// failure decides the error text. Nothing is sent before all have passed.
async::Task<CommandResult> do_request(Call call, json::Value arguments) {
  const auto& type = member(arguments, "responseType");
  bool binary = false;
  if (type == "binary") {
    binary = true;
  } else if (!type.is_null() && type != "text") {
    co_return refuse("Invalid responseType");
  }
  // The comparison is exact, so "get" in lower case is refused.
  if (std::ranges::find(supported_methods, call.method) == supported_methods.end()) {
    co_return refuse("Unsupported HTTP method");
  }
  auto timeout = default_timeout;
  if (call.timeout_ms) {
    if (*call.timeout_ms <= 0) co_return refuse("Invalid timeoutMs");
    timeout = std::chrono::milliseconds(*call.timeout_ms);
  }
  auto headers = CO_TRY(collect_headers(arguments));
  auto authorized = http_client::authorize("http", call.url, call.method, std::move(headers));
  if (!authorized) co_return refuse(http_client::message(authorized.error()));

  http_client::Body body = http_client::body::Empty{};
  // An empty string still counts as a body and is sent as zero bytes; only an absent or null one
  // leaves `Empty`.
  if (call.body) body = http_client::body::Bytes{*std::move(call.body)};
  auto response = co_await http_client::execute(*std::move(authorized), std::move(body), timeout);
  // Only a failed exchange is an error. An answer such as 404 is a normal result with its status.
  if (!response) co_return refuse(http_client::message(response.error()));
  co_return result_record(*std::move(response), binary);
}

async::Task<CommandResult> handle(json::Value arguments, Shape shape) {
  auto call = CO_TRY(read_call(arguments, shape));
  // `call` holds its own copies of the strings, so the arguments can be moved on. They are still
  // needed for "responseType" and "headers".
  co_return co_await do_request(std::move(call), std::move(arguments));
}

}  // namespace

async::Task<CommandResult> get(json::Value arguments) {
  return handle(std::move(arguments), Shape::get);
}

async::Task<CommandResult> post(json::Value arguments) {
  return handle(std::move(arguments), Shape::post);
}

async::Task<CommandResult> request(json::Value arguments) {
  return handle(std::move(arguments), Shape::request);
}

std::expected<std::vector<Header>, std::string> collect_headers(const json::Value& arguments) {
  std::vector<Header> headers;
  const auto* object = member(arguments, "headers").if_object();
  if (object == nullptr) return headers;
  for (const auto& [name, value] : *object) {
    // Skipped without an error, and before the count is checked, so such members don't use up the
    // limit.
    if (!value.is_string()) continue;
    // Tested before adding: 64 string members pass, and the 65th is refused before it is
    // validated.
    if (headers.size() == http_client::max_request_headers) {
      return refuse("Request exceeds the maximum supported header count of 64");
    }
    switch (http_client::http_policy::validate_header(name, value.get_string())) {
      case HeaderVerdict::invalid: return refuse("Invalid HTTP header");
      case HeaderVerdict::forbidden: return refuse("Forbidden HTTP header");
      case HeaderVerdict::allowed: break;
    }
    headers.push_back({std::string(name), std::string(value.get_string())});
  }
  return headers;
}

}  // namespace ravu::plugins::http
