/*
 * Keeps one process-wide scope check behind a mutex and asks it about requests, answering nothing
 * while none is installed or the installed function is empty.
 */
#include "ravu/http-client/src/scope.hpp"

#include <memory>
#include <mutex>

namespace ravu::http_client {
namespace {

std::mutex check_mutex;
std::shared_ptr<const ScopeCheck> installed;  // guarded by check_mutex

}  // namespace

void set_scope_check(ScopeCheck check) {
  auto shared = std::make_shared<const ScopeCheck>(std::move(check));
  std::lock_guard lock(check_mutex);
  installed = std::move(shared);
}

std::optional<HttpScope> admit(const runtime::SecurityContext& caller, std::string_view kind,
                               std::string_view url, std::string_view method,
                               std::span<const std::pair<std::string, std::string>> headers) {
  std::shared_ptr<const ScopeCheck> check;
  {
    // Only the pointer is copied under the lock; the check runs outside it, and a replacement
    // leaves a running check alive.
    std::lock_guard lock(check_mutex);
    check = installed;
  }
  if (!check || !*check) return std::nullopt;
  return (*check)(caller, kind, url, method, headers);
}

}  // namespace ravu::http_client
