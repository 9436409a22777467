/*
 * Answers the requests that list, add, change and remove sending identities. Each handler takes
 * the workspace, and for changes a path parameter, from the request, then does its bucket work
 * through `async::blocking`. The changing handlers hand over to `create`, `change` and `remove`,
 * which call `require_hosted` before they read a body or open the bucket. Refusals travel back as
 * `ApiError` values through `TRY` and become responses in the handler.
 */
#include "server/src/api/identities.hpp"

#include <algorithm>
#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/accounts.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/locked_edit.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"

namespace zarno::server::api {
namespace {

ApiError unknown_identity(std::string_view id) {
  return {404, std::format("unknown identity {}", quoted(id)), {}, {}};
}

// Refuses, with 409, an address that another identity of the account has already, ASCII letters
// compared without case. `self` is the identity being changed, which is passed over.
ApiResult<void> address_free(Bucket& bucket, std::string_view account, std::string_view email,
                             std::optional<std::string_view> self = std::nullopt) {
  // The bucket lists the identities of all its accounts, so the account is compared in the
  // predicate below.
  auto identities = TRY(store_result(bucket.list_identities()));
  const auto wanted = text::ascii_lower(email);
  const bool taken = std::ranges::any_of(identities, [&](const IdentityRecord& identity) {
    // An empty `self` is unequal to any id, so `create` passes nobody over. `change` gives the
    // identity's own id; without it, a change of the name alone would collide with the identity's
    // own address.
    return identity.account == account && identity.id != self &&
           text::ascii_lower(identity.email) == wanted;
  });
  if (!taken) return {};
  return std::unexpected(ApiError::conflict(std::format(
      "identity email {} already exists for account {}", quoted(email), quoted(account))));
}

ApiResult<IdentityRecord> create(const ApiState& state, const Workspace& workspace,
                                 const std::string& account, const http::Request& request) {
  TRY(require_hosted(state));
  auto body = TRY(read_body<CreateIdentityRequest>(request));
  // The address is checked before the bucket is opened, so a blank one is refused without touching
  // the store.
  TRY(validate_identity_email(body.email));
  auto bucket = TRY(open_bucket(workspace));
  // The account is looked up first, so that an unknown one is answered with 404 and never reaches
  // the address comparison.
  auto owner = TRY(store_result(bucket.get_account(account)));
  if (!owner) {
    return std::unexpected(
        ApiError{404, std::format("unknown account {}", quoted(account)), {}, {}});
  }
  TRY(address_free(bucket, account, body.email));
  return store_result(bucket.create_identity(account, text_view(body.name), body.email,
                                             body.is_default, text_view(body.signature)));
}

ApiResult<IdentityRecord> change(const ApiState& state, const Workspace& workspace,
                                 const std::string& id, const http::Request& request) {
  TRY(require_hosted(state));
  // The body is read before `locked_edit`, so the write lock is not held while JSON is parsed, and
  // a malformed body never takes it.
  auto body = TRY(read_body<PatchIdentityRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  // The identity is read and written back under the write lock, so that an overlapping change
  // of another of its members is not lost.
  return locked_edit(bucket, [&]() -> ApiResult<IdentityRecord> {
    auto stored = TRY(store_result(bucket.get_identity(id)));
    if (!stored) return std::unexpected(unknown_identity(id));
    // The edits go to this copy. Any refusal below leaves before `update_identity`, so a patch
    // with one bad member changes nothing.
    auto identity = *std::move(stored);
    apply_optional(identity.name, body.name);
    TRY(apply_required(identity.email, body.email, "email"));
    apply_optional(identity.signature, body.signature);
    // The merged address is checked, which is the stored one when the patch leaves the email out.
    TRY(validate_identity_email(identity.email));
    // Null must be refused before the value is read below, since a flag has no cleared state.
    if (body.is_default.is_null()) {
      return std::unexpected(ApiError::bad_request("default must be a boolean"));
    }
    if (body.is_default.has_value()) {
      // Clearing the flag on the default would leave the account without one. Sending false for an
      // identity that is not the default passes and changes nothing.
      if (!*body.is_default && identity.is_default) {
        return std::unexpected(ApiError::bad_request(
            "the default identity cannot be unset without choosing another default"));
      }
      // Stored false with true sent gives true, false with false stays false, and a stored true
      // can only meet true here, as the case above has returned.
      identity.is_default = identity.is_default || *body.is_default;
    }
    TRY(address_free(bucket, identity.account, identity.email, identity.id));
    auto updated = TRY(store_result(bucket::update_identity(bucket.connection(), identity)));
    // An update that reports no identity gets the same 404 as a failed lookup.
    if (!updated) return std::unexpected(unknown_identity(id));
    return identity;
  });
}

ApiResult<void> remove(const ApiState& state, const Workspace& workspace, const std::string& id) {
  TRY(require_hosted(state));
  auto bucket = TRY(open_bucket(workspace));
  // The deletion itself tells the three outcomes apart, so no lookup comes before it.
  auto deleted = TRY(store_result(bucket.delete_identity(id)));
  switch (deleted) {
    case IdentityDeletion::deleted: return {};
    case IdentityDeletion::not_found: return std::unexpected(unknown_identity(id));
    case IdentityDeletion::last_identity:
      return std::unexpected(ApiError::bad_request("cannot delete an account's last identity"));
  }
  return {};
}

}  // namespace

ApiResult<void> validate_identity_email(std::string_view email) {
  if (text::trim(email).empty()) {
    return std::unexpected(ApiError::bad_request("email must not be empty"));
  }
  return {};
}

http::Task<http::Response> list_identities(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  // The lambda refers to this coroutine's locals. They stay alive because the coroutine is
  // suspended on the `co_await` until the work is done; the same holds in the handlers below.
  co_return answer(co_await async::blocking([&]() -> ApiResult<IdentitiesResponse> {
    auto bucket = TRY(open_bucket(workspace));
    auto identities = TRY(store_result(bucket.list_identities()));
    return IdentitiesResponse{std::move(identities)};
  }));
}

http::Task<http::Response> create_identity(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(co_await async::blocking(
      [&] { return create(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> patch_identity(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "id"));
  co_return answer(co_await async::blocking(
      [&] { return change(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> delete_identity(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "id"));
  // `remove` yields no value, so the answer comes from `ok_response` instead of `answer`.
  co_return ok_response(
      co_await async::blocking([&] { return remove(state, target.workspace, target.param); }));
}

}  // namespace zarno::server::api
