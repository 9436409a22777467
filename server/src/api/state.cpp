/*
 * Gets an account's mail provider by calling the function held in the state.
 */
#include "server/src/api/state.hpp"

#include <format>

#include "server/src/bucket/accounts.hpp"

namespace zarno::server::api {

Result<std::shared_ptr<provider::Provider>> provider_for(const ApiState& state,
                                                         const AccountRecord& account) {
  // Calling an empty std::function throws, so a state without one is answered with an ordinary
  // failure first.
  if (!state.providers) {
    return fail(std::format("no mail provider is configured for account {}", quoted(account.name)));
  }
  return state.providers(account);
}

}  // namespace zarno::server::api
