#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/json/value.hpp"

// Requests to an API server that a test serves on a real local socket.
namespace zarno::server::testing {

// What the server answered: status, the content type and disposition headers, and body.
struct Answer {
  int status = 0;
  std::string content_type;
  std::string disposition;
  std::string body;

  platform::json::Value json() const;
  // The "error" text of an error body, or the whole body when it has none.
  std::string error() const;
};

// One request: method, path (already percent-encoded), a body of `content_type` unless none, and
// headers set after the others.
struct LoopbackCall {
  std::string method = "GET";
  std::string path;
  std::optional<std::string> body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// Sends the call to the server at 127.0.0.1:`port`, signed in with the bearer `token`, and reads
// the whole answer; a request that gets no answer fails the test.
platform::async::Task<Answer> call_loopback(std::uint16_t port, std::string_view token,
                                            LoopbackCall call);

}  // namespace zarno::server::testing
