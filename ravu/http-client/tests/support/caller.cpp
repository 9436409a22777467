/*
 * Builds the permissive manager the client tests run under, with both URL patterns in one scope
 * and the limits taken from the arguments.
 */
#include "ravu/http-client/tests/support/caller.hpp"

#include <stdexcept>

namespace ravu::http_client {

std::shared_ptr<security::SecurityManager> open_scopes(std::uint64_t max_response_size,
                                                       bool allow_loopback) {
  auto manager = std::make_shared<security::SecurityManager>();
  security::HttpScope scope{.urls = {"http://**", "https://**"},
                            .max_response_size = max_response_size,
                            .allow_loopback = allow_loopback};
  // A refused scope throws here instead of surfacing later as denied requests.
  if (!manager->add_http_scope_for_kind("http", std::move(scope))) {
    throw std::logic_error("the open scope is invalid");
  }
  return manager;
}

}  // namespace ravu::http_client
