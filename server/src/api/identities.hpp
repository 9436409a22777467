#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/identities.hpp"

// The sending identity endpoints: list, add, change and remove the addresses the workspace sends
// as. Every account that has identities keeps exactly one default. A mirroring device lists its
// mirrored identities and refuses every change.
namespace zarno::server::api {

// Every identity, by account name and then id.
struct IdentitiesResponse {
  std::vector<IdentityRecord> identities;

  static constexpr auto fields =
      json::fields(json::field("identities", &IdentitiesResponse::identities));
};

// A new identity of an account.
struct CreateIdentityRequest {
  std::optional<std::string> name;
  std::string email;
  std::optional<std::string> signature;
  bool is_default = false;

  static constexpr auto fields =
      json::fields(json::field("name", &CreateIdentityRequest::name),
                   json::field("email", &CreateIdentityRequest::email),
                   json::field("signature", &CreateIdentityRequest::signature),
                   json::field("default", &CreateIdentityRequest::is_default).defaulted());
};

// A change to an identity: each member left out keeps, null clears where it may, a value sets.
struct PatchIdentityRequest {
  json::Patch<std::string> name;
  json::Patch<std::string> email;
  json::Patch<std::string> signature;
  json::Patch<bool> is_default;

  static constexpr auto fields =
      json::fields(json::field("name", &PatchIdentityRequest::name).defaulted(),
                   json::field("email", &PatchIdentityRequest::email).defaulted(),
                   json::field("signature", &PatchIdentityRequest::signature).defaulted(),
                   json::field("default", &PatchIdentityRequest::is_default).defaulted());
};

// Refuses, with 400, an address that is empty once its surrounding white space is trimmed; the
// address itself is kept as sent. Pure.
ApiResult<void> validate_identity_email(std::string_view email);

// GET /identities: every identity of the workspace.
http::Task<http::Response> list_identities(ApiState state, http::Request request);
// POST /accounts/{name}/identities: a new identity of the account.
http::Task<http::Response> create_identity(ApiState state, http::Request request);
// PATCH /identities/{id}: changes the identity.
http::Task<http::Response> patch_identity(ApiState state, http::Request request);
// DELETE /identities/{id}: deletes the identity unless it is its account's last.
http::Task<http::Response> delete_identity(ApiState state, http::Request request);

}  // namespace zarno::server::api
