/*
 * Sends one HTTP request to a server on the loopback address and gathers the whole answer.
 * call_loopback turns the call into a client request and copies the status, two headers and the
 * body into an Answer, whose json() and error() parse the body only when asked.
 */
#include "server/tests/support/loopback_call.hpp"

#include <format>

#include "platform/src/http/client/client.hpp"
#include "platform/src/http/url.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::server::testing {

using platform::must;
namespace http = platform::http;

platform::json::Value Answer::json() const { return must(platform::json::parse(body)); }

std::string Answer::error() const {
  auto parsed = platform::json::parse(body);
  // Text that is not JSON, or JSON that is not an object, also comes back whole, so a failed
  // expectation shows what the server sent.
  if (!parsed || !parsed->is_object() || !parsed->as_object().contains("error")) return body;
  return std::string(parsed->as_object().at("error").as_string());
}

platform::async::Task<Answer> call_loopback(std::uint16_t port, std::string_view token,
                                            LoopbackCall call) {
  http::client::Client client;
  http::client::Request request{
      .method = std::move(call.method),
      .url = must(http::Url::parse(std::format("http://127.0.0.1:{}{}", port, call.path))),
      .options = {.proxy = http::client::Proxy::none()}};
  request.headers.set("authorization", std::format("Bearer {}", token));
  if (call.body) {
    // An empty content_type sends the body without that header.
    if (!call.content_type.empty()) request.headers.set("content-type", call.content_type);
    request.body = *std::move(call.body);
  }
  for (auto& [name, value] : call.headers) request.headers.set(name, value);
  auto response = must(co_await client.send(std::move(request)));
  Answer answer{
      .status = response.status(),
      .content_type = std::string(response.headers().get("content-type").value_or("")),
      .disposition = std::string(response.headers().get("content-disposition").value_or(""))};
  // The limit is 64 << 20, or 67,108,864 bytes.
  answer.body = must(co_await response.read_all(64 << 20));
  co_return answer;
}

}  // namespace zarno::server::testing
