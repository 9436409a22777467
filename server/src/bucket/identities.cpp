/*
 * Reads and writes the rows of the `identities` table and keeps the default mark within an
 * account. The reads share one column list and one row mapper, so a record has the same shape
 * whether one identity or the whole list is asked for. Creating, updating and deleting each begin
 * a write before their first query, so the checks and the changes they lead to belong to one
 * transaction. A path that returns early, on an error or because nothing fits, leaves without
 * reaching the commit.
 */
#include "server/src/bucket/identities.hpp"

#include <format>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace {

// The order of these columns is the order of the indexes in `identity_record`; change both
// together. Callers append their own WHERE or ORDER BY.
constexpr std::string_view kIdentityColumns =
    "SELECT id, account, name, email, is_default, signature FROM identities";

Result<std::vector<IdentityRecord>> read_identities(sqlite::Connection& db, std::string_view sql,
                                                    std::span<const sqlite::Argument> arguments) {
  std::vector<IdentityRecord> identities;
  TRY(db.visit(sql, arguments, [&](const sqlite::Row& row) -> Result<bool> {
    identities.push_back(TRY(bucket::identity_record(row)));
    return true;
  }));
  return identities;
}

}  // namespace

namespace bucket {

// Columns are read by position. The integer key becomes decimal text, and a NULL name or signature
// becomes an empty optional, distinct from an empty string.
Result<IdentityRecord> identity_record(const sqlite::Row& row) {
  IdentityRecord identity;
  identity.id = std::to_string(TRY(row.integer(0)));
  identity.account = TRY(row.text(1));
  identity.name = TRY(row.get<std::optional<std::string>>(2));
  identity.email = TRY(row.text(3));
  identity.is_default = TRY(row.boolean(4));
  identity.signature = TRY(row.get<std::optional<std::string>>(5));
  return identity;
}

// The marks of the other identities are cleared before it is known whether the id exists, so on
// false a caller should leave its transaction uncommitted, as `Bucket::update_identity` does. The
// account in the record only selects whose marks are cleared; the row's own account is not
// rewritten.
Result<bool> update_identity(sqlite::Connection& db, const IdentityRecord& identity) {
  if (identity.is_default) {
    TRY(db.run("UPDATE identities SET is_default = 0 WHERE account = ?1 AND id != ?2",
               identity.account, identity.id));
  }
  const auto changed = TRY(db.run(
      "UPDATE identities SET name = ?1, email = ?2, is_default = ?3, signature = ?4 WHERE id = ?5",
      identity.name, identity.email, identity.is_default, identity.signature, identity.id));
  return changed != 0;
}

}  // namespace bucket

// Ids are bound as text: SQLite compares them with the integer key as numbers, so "7" finds
// identity 7 and a text that is no number finds nothing.
Result<std::optional<IdentityRecord>> Bucket::get_identity(std::string_view id) {
  auto found = TRY(read_identities(db_, std::format("{} WHERE id = ?1", kIdentityColumns),
                                   sqlite::arguments(id)));
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

Result<std::vector<IdentityRecord>> Bucket::list_identities() {
  return read_identities(db_, std::format("{} ORDER BY account, id", kIdentityColumns), {});
}

Result<IdentityRecord> Bucket::create_identity(std::string_view account,
                                               std::optional<std::string_view> name,
                                               std::string_view email, bool is_default,
                                               std::optional<std::string_view> signature) {
  auto write = TRY(begin_write());
  // An account's first identity becomes its default even when the caller passes `is_default` as
  // false.
  const bool first = TRY(
      db_.one<bool>("SELECT NOT EXISTS (SELECT 1 FROM identities WHERE account = ?1)", account));
  const bool becomes_default = is_default || first;
  if (becomes_default) {
    TRY(db_.run("UPDATE identities SET is_default = 0 WHERE account = ?1", account));
  }
  TRY(
      db_.run("INSERT INTO identities(account, name, email, is_default, signature) "
              "VALUES (?1, ?2, ?3, ?4, ?5)",
              account, name, email, becomes_default, signature));
  // The row id is taken before anything else is inserted on this connection.
  IdentityRecord identity{std::to_string(db_.last_insert_rowid()),
                          std::string(account),
                          name ? std::optional<std::string>(*name) : std::nullopt,
                          std::string(email),
                          becomes_default,
                          signature ? std::optional<std::string>(*signature) : std::nullopt};
  TRY(commit(std::move(write)));
  return identity;
}

Result<bool> Bucket::update_identity(const IdentityRecord& identity) {
  auto write = TRY(begin_write());
  if (!TRY(bucket::update_identity(db_, identity))) return false;
  TRY(commit(std::move(write)));
  return true;
}

Result<IdentityDeletion> Bucket::delete_identity(std::string_view id) {
  auto write = TRY(begin_write());
  auto identity = TRY(get_identity(id));
  if (!identity) return IdentityDeletion::not_found;
  if (TRY(db_.one<std::int64_t>("SELECT count(*) FROM identities WHERE account = ?1",
                                identity->account)) == 1) {
    return IdentityDeletion::last_identity;
  }
  TRY(db_.run("DELETE FROM identities WHERE id = ?1", id));
  if (identity->is_default) {
    // Runs after the DELETE so that the subquery cannot pick the row being removed. With
    // identities 3 (default), 5 and 8, deleting 3 gives the mark to 5.
    TRY(
        db_.run("UPDATE identities SET is_default = 1 WHERE id = "
                "(SELECT id FROM identities WHERE account = ?1 ORDER BY id LIMIT 1)",
                identity->account));
  }
  TRY(commit(std::move(write)));
  return IdentityDeletion::deleted;
}

}  // namespace zarno::server
