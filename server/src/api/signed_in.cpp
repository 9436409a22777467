/*
 * Finds the person behind an authenticated subject, asking the registry first and the
 * authenticator only for a subject the registry does not know. Both paths end in active, so a
 * person whose status is not "active" is refused on a first sign-in as on a later one.
 */
#include "server/src/api/signed_in.hpp"

#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

ApiResult<Person> active(Person person) {
  if (person.status != "active") {
    return std::unexpected(ApiError::coded(403, "disabled", "this account is disabled"));
  }
  return person;
}

// The first sign-in's steps, under one hold of the lock: the subject may have been registered
// meanwhile by a sign-in beside this one.
Result<std::optional<Person>> register_first(Registry& registry, const std::string& sub,
                                             const std::string& email) {
  if (auto found = TRY(registry.person(sub))) return found;
  // An address the registry already has is not invited again. An empty result from claim passes
  // through to signed_in, which answers it with account_unavailable.
  if (!TRY(registry.has(email))) TRY(registry.invite(email));
  return registry.claim(sub, email);
}

}  // namespace

http::Task<ApiResult<Person>> signed_in(ApiState state, std::shared_ptr<Hosted> hosted,
                                        AuthContext context, http::Headers headers) {
  auto known = CO_TRY(store_result(hosted->registry()->person(context.sub)));
  if (known) co_return active(*std::move(known));

  const auto token = bearer(headers);
  auto email = co_await state.authenticator.verified_email(std::string(token.value_or("")));
  // Two separate failures: an error means the address could not be fetched, an empty value that
  // there is no verified one.
  if (!email) co_return std::unexpected(ApiError{502, email.error().full(), {}, {}});
  if (!*email) {
    co_return std::unexpected(
        ApiError::coded(403, "email_unverified", "verify your email to finish signing in"));
  }
  auto claimed = CO_TRY(store_result(register_first(*hosted->registry(), context.sub, **email)));
  if (!claimed) {
    co_return std::unexpected(
        ApiError::coded(403, "account_unavailable", "this sign-in cannot access the account"));
  }
  co_return active(*std::move(claimed));
}

}  // namespace zarno::server::api
