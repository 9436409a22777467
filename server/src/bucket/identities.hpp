#pragma once

#include <optional>
#include <string>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "platform/src/sqlite/row.hpp"

namespace zarno::server {

// A sending identity: an address of one account, with an optional display name and signature.
// Each account has one or more, one of them its default. The id is the decimal text of the
// table's integer key; ids are never reused. Its one JSON form serves the API and the replica.
struct IdentityRecord {
  std::string id;
  std::string account;
  std::optional<std::string> name;
  std::string email;
  bool is_default = false;
  std::optional<std::string> signature;

  bool operator==(const IdentityRecord&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &IdentityRecord::id), json::field("account", &IdentityRecord::account),
      json::field("name", &IdentityRecord::name), json::field("email", &IdentityRecord::email),
      json::field("is_default", &IdentityRecord::is_default),
      json::field("signature", &IdentityRecord::signature));
};

// What deleting an identity came to. An account's last identity is never deleted.
enum class IdentityDeletion { deleted, not_found, last_identity };

namespace bucket {

// One row of id, account, name, email, is_default, signature as a record.
Result<IdentityRecord> identity_record(const sqlite::Row& row);

// Writes the identity's name, email, default mark and signature inside the caller's write; a
// default takes the mark from the account's other identities. False when no identity has the id.
Result<bool> update_identity(sqlite::Connection& db, const IdentityRecord& identity);

}  // namespace bucket
}  // namespace zarno::server
