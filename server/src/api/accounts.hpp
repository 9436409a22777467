#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/accounts.hpp"

// The account endpoints: list, read, add, change and remove the workspace's mail accounts. No
// reply carries a password. A mirroring device may read accounts but refuses every change, as
// the mail server's side keeps them. Each change that reads before it writes does both in one
// write that holds the store's write lock, so a rename is never half done beside another writer.
namespace zarno::server::api {

// Every account, by the bytes of its name.
struct AccountsResponse {
  std::vector<AccountResponse> accounts;

  static constexpr auto fields = json::fields(json::field("accounts", &AccountsResponse::accounts));
};

// A new account as a client writes it. The provider is read as text and checked by
// `parse_provider`.
struct CreateAccountRequest {
  std::string name;
  std::string provider;
  std::string email;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> smtp_host;
  std::optional<std::uint16_t> smtp_port;
  std::optional<std::string> session_url;
  std::optional<std::string> display_name;

  bool operator==(const CreateAccountRequest&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &CreateAccountRequest::name),
                   json::field("provider", &CreateAccountRequest::provider),
                   json::field("email", &CreateAccountRequest::email),
                   json::field("password", &CreateAccountRequest::password),
                   json::field("host", &CreateAccountRequest::host),
                   json::field("port", &CreateAccountRequest::port),
                   json::field("smtp_host", &CreateAccountRequest::smtp_host),
                   json::field("smtp_port", &CreateAccountRequest::smtp_port),
                   json::field("session_url", &CreateAccountRequest::session_url),
                   json::field("display_name", &CreateAccountRequest::display_name));
};

// A change to an account: each member left out keeps, null clears (where clearing is allowed),
// a value sets.
struct PatchAccountRequest {
  json::Patch<std::string> name;
  json::Patch<std::string> provider;
  json::Patch<std::string> email;
  json::Patch<std::string> password;
  json::Patch<std::string> host;
  json::Patch<std::uint16_t> port;
  json::Patch<std::string> smtp_host;
  json::Patch<std::uint16_t> smtp_port;
  json::Patch<std::string> session_url;
  json::Patch<std::string> display_name;

  bool operator==(const PatchAccountRequest&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &PatchAccountRequest::name).defaulted(),
                   json::field("provider", &PatchAccountRequest::provider).defaulted(),
                   json::field("email", &PatchAccountRequest::email).defaulted(),
                   json::field("password", &PatchAccountRequest::password).defaulted(),
                   json::field("host", &PatchAccountRequest::host).defaulted(),
                   json::field("port", &PatchAccountRequest::port).defaulted(),
                   json::field("smtp_host", &PatchAccountRequest::smtp_host).defaulted(),
                   json::field("smtp_port", &PatchAccountRequest::smtp_port).defaulted(),
                   json::field("session_url", &PatchAccountRequest::session_url).defaulted(),
                   json::field("display_name", &PatchAccountRequest::display_name).defaulted());
};

// The provider of that exact, lower-case name; 400 listing the valid ones otherwise. Pure.
ApiResult<ProviderKind> parse_provider(std::string_view name);

// Refuses, with 400, an account that cannot sign in: an empty password, a JMAP account without
// a session URL, an IMAP account without host and port. Only presence counts. Pure.
ApiResult<void> validate_account(const AccountRecord& account);

// Applies a patch member to a text that must stay set: left out keeps, a value replaces, null
// is refused with "<member> must not be null". Pure.
ApiResult<void> apply_required(std::string& stored, const json::Patch<std::string>& patch,
                               std::string_view member);

// Applies a patch member to an optional value: left out keeps, null clears, a value replaces.
template <class T>
void apply_optional(std::optional<T>& stored, const json::Patch<T>& patch) {
  if (patch.is_null()) {
    stored.reset();
  } else if (patch.has_value()) {
    stored = *patch;
  }
}

// GET /accounts: every account.
http::Task<http::Response> list_accounts(ApiState state, http::Request request);
// GET /accounts/{name}: one account.
http::Task<http::Response> get_account(ApiState state, http::Request request);
// POST /accounts: a new account, with a first default identity.
http::Task<http::Response> create_account(ApiState state, http::Request request);
// PATCH /accounts/{name}: changes the account, renaming it and all it owns when asked.
http::Task<http::Response> patch_account(ApiState state, http::Request request);
// DELETE /accounts/{name}: deletes the account with all its mail, then compacts the file in the
// background.
http::Task<http::Response> delete_account(ApiState state, http::Request request);

}  // namespace zarno::server::api
