/*
 * Lists, reads, creates, changes and deletes the mail accounts in a workspace's bucket. The
 * handlers take the workspace from the request and do the store work inside async::blocking, and
 * its result or error becomes the answer. The three writes begin with require_hosted. Creating and
 * changing build a complete AccountRecord, validate it, and keep the check for a free name and the
 * write in one locked_edit. Deleting leaves the compaction of the file to a detached task.
 */
#include "server/src/api/accounts.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/locked_edit.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"

namespace zarno::server::api {
namespace {

ApiError unknown_account(std::string_view name) {
  return {404, std::format("unknown account {}", quoted(name)), {}, {}};
}

ApiError account_exists(std::string_view name) {
  return ApiError::conflict(std::format("account {} already exists", quoted(name)));
}

ApiError empty_password() { return ApiError::bad_request("password must not be empty"); }

// Refuses, with 409, a name that another account has; inside the caller's write.
ApiResult<void> name_free(Bucket& bucket, std::string_view name) {
  auto existing = TRY(store_result(bucket.get_account(name)));
  if (existing) return std::unexpected(account_exists(name));
  return {};
}

// Stores the account inside the caller's write.
ApiResult<void> put(Bucket& bucket, const AccountRecord& account) {
  return store_result(bucket::put_account(bucket.connection(), bucket.path(), account));
}

ApiResult<AccountResponse> read_one(const Workspace& workspace, std::string_view name) {
  auto bucket = TRY(open_bucket(workspace));
  auto account = TRY(store_result(bucket.get_account(name)));
  if (!account) return std::unexpected(unknown_account(name));
  return account_response(*account);
}

ApiResult<AccountResponse> create(const ApiState& state, const Workspace& workspace,
                                  const http::Request& request) {
  // Whatever can be judged from the server and the body alone is judged before the bucket is
  // opened, so a bad request never reaches the store.
  TRY(require_hosted(state));
  auto body = TRY(read_body<CreateAccountRequest>(request));
  auto provider = TRY(parse_provider(body.provider));
  AccountRecord account{.name = std::move(body.name),
                        .provider = provider,
                        .email = std::move(body.email),
                        .password = std::move(body.password),
                        .host = std::move(body.host),
                        .port = body.port,
                        .smtp_host = std::move(body.smtp_host),
                        .smtp_port = body.smtp_port,
                        .session_url = std::move(body.session_url),
                        .display_name = std::move(body.display_name)};
  TRY(validate_account(account));
  auto bucket = TRY(open_bucket(workspace));
  return locked_edit(bucket, [&]() -> ApiResult<AccountResponse> {
    // put also stores over an existing name, as change relies on, so this check is what keeps a
    // create from replacing an account. Both run in the same edit so that no other writer takes
    // the name in between.
    TRY(name_free(bucket, account.name));
    TRY(put(bucket, account));
    return account_response(account);
  });
}

// The stored account with the members of the patch applied, in their order.
ApiResult<AccountRecord> patched(AccountRecord account, const PatchAccountRequest& patch) {
  // A member of the patch has three states: absent keeps the stored value, a value replaces it,
  // and null is an error for name, provider, email and password. The first error ends the patch,
  // and since account is a copy, nothing half-applied reaches the store.
  TRY(apply_required(account.name, patch.name, "name"));
  // Handled here and not by apply_required, because the text has to be parsed into a ProviderKind
  // before it can be stored.
  if (patch.provider.is_null()) {
    return std::unexpected(ApiError::bad_request("provider must not be null"));
  }
  if (patch.provider.has_value()) {
    auto provider = TRY(parse_provider(*patch.provider));
    account.provider = provider;
  }
  TRY(apply_required(account.email, patch.email, "email"));
  if (patch.password.is_null() || (patch.password.has_value() && patch.password->empty())) {
    return std::unexpected(empty_password());
  }
  if (patch.password.has_value()) account.password = *patch.password;
  // Null is no error for the members from here on; whether the provider can do without one is
  // decided by validate_account, once all of them are applied.
  apply_optional(account.host, patch.host);
  apply_optional(account.port, patch.port);
  apply_optional(account.smtp_host, patch.smtp_host);
  apply_optional(account.smtp_port, patch.smtp_port);
  apply_optional(account.session_url, patch.session_url);
  apply_optional(account.display_name, patch.display_name);
  return account;
}

ApiResult<AccountResponse> change(const ApiState& state, const Workspace& workspace,
                                  const std::string& name, const http::Request& request) {
  TRY(require_hosted(state));
  auto body = TRY(read_body<PatchAccountRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  return locked_edit(bucket, [&]() -> ApiResult<AccountResponse> {
    // Read inside the edit, so the patch lands on the account as it is now: of two patches at
    // once, one for host and one for port, neither undoes the other.
    auto stored = TRY(store_result(bucket.get_account(name)));
    if (!stored) return std::unexpected(unknown_account(name));
    auto account = TRY(patched(*std::move(stored), body));
    // The rules span several members, so they are tested on the merged account.
    // {"provider":"jmap"} alone is refused for an account without a session_url, but passes when
    // the same patch brings one.
    TRY(validate_account(account));
    // Only a new name is checked, since an unchanged one would be found taken by this very
    // account. The move comes before put, which writes under the new name; without it the account
    // would remain under the old name as well.
    if (account.name != name) {
      TRY(name_free(bucket, account.name));
      TRY(store_result(bucket::move_account(bucket.connection(), name, account.name)));
    }
    TRY(put(bucket, account));
    return account_response(account);
  });
}

ApiResult<void> remove(const ApiState& state, const Workspace& workspace, const std::string& name) {
  TRY(require_hosted(state));
  auto bucket = TRY(open_bucket(workspace));
  // Deletes without shrinking the file, which keeps the request short; the handler starts the
  // compaction afterwards. A false result means that no account had the name, and becomes a 404.
  auto deleted = TRY(store_result(bucket.delete_account_without_compact(name)));
  if (!deleted) return std::unexpected(unknown_account(name));
  return {};
}

}  // namespace

// The match is exact, so "IMAP" is refused. A new provider needs its name in the error text too,
// and its required members in validate_account.
ApiResult<ProviderKind> parse_provider(std::string_view name) {
  if (name == "imap") return ProviderKind::imap;
  if (name == "jmap") return ProviderKind::jmap;
  return std::unexpected(ApiError::bad_request(
      std::format("unknown provider {}; valid providers: imap, jmap", quoted(name))));
}

// Expects a complete record, not a patch. The password is tested first, so an imap account lacking
// both password and host is told about the password.
ApiResult<void> validate_account(const AccountRecord& account) {
  if (account.password.empty()) return std::unexpected(empty_password());
  if (account.provider == ProviderKind::jmap && !account.session_url) {
    return std::unexpected(ApiError::bad_request("jmap accounts require session_url"));
  }
  if (account.provider == ProviderKind::imap && (!account.host || !account.port)) {
    return std::unexpected(ApiError::bad_request("imap accounts require host and port"));
  }
  return {};
}

// For the member "name", an absent value leaves stored alone, null gives a 400 with "name must not
// be null", and "b" overwrites it.
ApiResult<void> apply_required(std::string& stored, const json::Patch<std::string>& patch,
                               std::string_view member) {
  if (patch.is_null()) {
    return std::unexpected(ApiError::bad_request(std::format("{} must not be null", member)));
  }
  if (patch.has_value()) stored = *patch;
  return {};
}

http::Task<http::Response> list_accounts(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(co_await async::blocking([&]() -> ApiResult<AccountsResponse> {
    auto bucket = TRY(open_bucket(workspace));
    auto accounts = TRY(store_result(bucket.list_accounts()));
    AccountsResponse response;
    for (const auto& account : accounts) response.accounts.push_back(account_response(account));
    return response;
  }));
}

http::Task<http::Response> get_account(ApiState, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(
      co_await async::blocking([&] { return read_one(target.workspace, target.param); }));
}

http::Task<http::Response> create_account(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  // The lambda refers to values in this coroutine's frame, which lasts until the awaited work has
  // finished.
  co_return answer(co_await async::blocking([&] { return create(state, workspace, request); }));
}

http::Task<http::Response> patch_account(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(co_await async::blocking(
      [&] { return change(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> delete_account(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  auto removed =
      co_await async::blocking([&] { return remove(state, target.workspace, target.param); });
  if (removed) {
    // The file gives its space back on a connection of its own; the answer does not wait, and a
    // failure to compact changes nothing anyone can see.
    async::spawn([](std::string path, std::string key) -> async::Task<void> {
      // path and key are parameters, not captures: the task outlives both the handler and the
      // lambda object, while parameters are kept in the task's own frame. A bucket that does not
      // open is passed over.
      co_await async::blocking([&] {
        if (auto compacting = Bucket::open(path, key)) compacting->compact();
      });
    }(target.workspace.bucket_path, target.workspace.bucket_key))
        .detach();
  }
  co_return ok_response(removed);
}

}  // namespace zarno::server::api
