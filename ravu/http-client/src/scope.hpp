#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ravu/core/runtime/context.hpp"

namespace ravu::http_client {

// What a request takes from the HTTP scope of the caller's window that admitted it.
struct HttpScope {
  std::uint64_t max_response_size = 10'485'760;
  bool allow_loopback = false;
};

// Answers the first scope of the caller that admits the request (scope kind, URL text as given,
// upper-case method, headers in order), or nothing. The application installs the one that asks
// its security manager; without one, nothing is admitted.
using ScopeCheck = std::function<std::optional<HttpScope>(
    const runtime::SecurityContext& caller, std::string_view kind, std::string_view url,
    std::string_view method, std::span<const std::pair<std::string, std::string>> headers)>;

// Installs the scope check for the process, replacing an earlier one. Any thread may call it;
// requests already admitted are not affected.
void set_scope_check(ScopeCheck check);

// The installed check's answer; nothing when none is installed.
std::optional<HttpScope> admit(const runtime::SecurityContext& caller, std::string_view kind,
                               std::string_view url, std::string_view method,
                               std::span<const std::pair<std::string, std::string>> headers);

}  // namespace ravu::http_client
