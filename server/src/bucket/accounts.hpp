#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "platform/src/sqlite/row.hpp"
#include "server/src/bucket/password_vault.hpp"

namespace zarno::server {

// How a mail account is reached; written "imap" or "jmap".
enum class ProviderKind { imap, jmap };

constexpr auto json_enumeration(ProviderKind) {
  return json::enumeration<ProviderKind>(
      {{ProviderKind::imap, "imap"}, {ProviderKind::jmap, "jmap"}});
}

constexpr std::string_view provider_kind_name(ProviderKind kind) {
  return kind == ProviderKind::imap ? "imap" : "jmap";
}

// A mail account as the bucket keeps it, with its login password. It stays inside the server
// and has no JSON form; `AccountResponse` is what leaves it. The first nine fields are the
// connection settings that sending and provider write-back log in with.
struct AccountRecord {
  std::string name;
  ProviderKind provider = ProviderKind::imap;
  std::string email;
  // Empty when none is stored.
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> smtp_host;
  std::optional<std::uint16_t> smtp_port;
  std::optional<std::string> session_url;
  // The name shown for the account; the name of its first identity.
  std::optional<std::string> display_name;

  bool operator==(const AccountRecord&) const = default;
};

// The JSON form of an account, in API replies and in the replica: the record without its
// password. The provider is read as any text.
struct AccountResponse {
  std::string name;
  std::string provider;
  std::string email;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> smtp_host;
  std::optional<std::uint16_t> smtp_port;
  std::optional<std::string> session_url;
  std::optional<std::string> display_name;

  bool operator==(const AccountResponse&) const = default;

  static constexpr auto fields = json::fields(
      json::field("name", &AccountResponse::name),
      json::field("provider", &AccountResponse::provider),
      json::field("email", &AccountResponse::email), json::field("host", &AccountResponse::host),
      json::field("port", &AccountResponse::port),
      json::field("smtp_host", &AccountResponse::smtp_host),
      json::field("smtp_port", &AccountResponse::smtp_port),
      json::field("session_url", &AccountResponse::session_url),
      json::field("display_name", &AccountResponse::display_name));
};

// Every field of the account but its password.
AccountResponse account_response(const AccountRecord& account);

namespace bucket {

// The columns that every read of accounts selects, in the order that `account_record` maps.
inline constexpr std::string_view kAccountColumns =
    "SELECT name, provider, email, password, host, port, smtp_host, smtp_port, session_url, "
    "display_name FROM accounts";

// One row of `kAccountColumns` as a record, its password opened by the vault. A provider other
// than "imap" and "jmap" fails with "invalid stored account provider " and the quoted text.
Result<AccountRecord> account_record(const sqlite::Row& row, PasswordVault& vault);

// Seals every password that the file at `bucket_path` still stores in the clear (one written
// before passwords were sealed), in one write, so that none stays readable until its account is
// next edited. A file with no such password is not written to. Called once the bucket is open.
Result<void> seal_clear_passwords(sqlite::Connection& db, std::string_view bucket_path);

// Inserts the account or replaces every field of the stored one, inside the caller's write; the
// password is sealed by the vault beside the file at `bucket_path`. An account without
// identities gets its own address as its default identity.
Result<void> put_account(sqlite::Connection& db, std::string_view bucket_path,
                         const AccountRecord& account);

// Renames the account and moves everything that names it, inside the caller's write. False when
// no account has the old name; for equal names, whether the account exists.
Result<bool> move_account(sqlite::Connection& db, std::string_view old_name,
                          std::string_view new_name);

}  // namespace bucket
}  // namespace zarno::server
