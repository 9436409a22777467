#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/http-client/src/policy.hpp"

// The HTTP plug-in's request commands: each checks its arguments, sends one request through the
// scoped client under the caller's HTTP scopes, and answers {status, headers, body}. They share
// nothing; any number may run at once.
namespace ravu::plugins::http {

using runtime::CommandResult;

// "http:get": {url, timeoutMs?, headers?, responseType?}, sent as GET without a body.
platform::async::Task<CommandResult> get(json::Value arguments);
// "http:post": as "http:get" with body?, sent as POST.
platform::async::Task<CommandResult> post(json::Value arguments);
// "http:request": as "http:post" with method? (GET when absent).
platform::async::Task<CommandResult> request(json::Value arguments);

// The string members of the arguments' "headers" object, checked and in order; an absent or
// non-object member gives none. At most 64.
std::expected<std::vector<http_client::http_policy::Header>, std::string> collect_headers(
    const json::Value& arguments);

}  // namespace ravu::plugins::http
