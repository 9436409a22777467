/*
 * Keeps mail accounts in the bucket's database and converts them between table rows, records and
 * the JSON form. Passwords pass through the vault beside the bucket file on the way in and out, so
 * a record holds the opened password and the row the sealed one. The functions in the inner
 * namespace work on a plain connection, and those that change several rows rely on a write their
 * caller has begun, except seal_clear_passwords, which begins its own. The Bucket methods wrap
 * them with begin_write and commit, and commit only after the inner step has succeeded.
 */
#include "server/src/bucket/accounts.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/storage.hpp"

namespace zarno::server {
namespace {

// A known name is updated in place rather than deleted and inserted again. Every other column is
// overwritten, so a field left empty in the record, such as host, clears the stored value instead
// of keeping it.
constexpr std::string_view kUpsertAccount =
    "INSERT INTO accounts(name, provider, email, password, host, port, smtp_host, smtp_port, "
    "session_url, display_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
    "ON CONFLICT(name) DO UPDATE SET provider=excluded.provider, email=excluded.email, "
    "password=excluded.password, host=excluded.host, port=excluded.port, "
    "smtp_host=excluded.smtp_host, smtp_port=excluded.smtp_port, "
    "session_url=excluded.session_url, display_name=excluded.display_name";

// An account gets its own address as its first identity, and only while it has none.
constexpr std::string_view kFirstIdentity =
    "INSERT INTO identities(account, name, email, is_default, signature) "
    "SELECT ?1, ?2, ?3, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM identities WHERE account = ?1)";

// The tables that name an account in their `account` column, moved by a rename.
constexpr std::array<std::string_view, 4> kMoveAccount{
    "UPDATE provider_writes SET account = ?2 WHERE account = ?1",
    "UPDATE folders SET account = ?2 WHERE account = ?1",
    "UPDATE sync_state SET account = ?2 WHERE account = ?1",
    "UPDATE messages SET account = ?2 WHERE account = ?1",
};

}  // namespace

// The values are matched to AccountResponse by position, so a field added or moved there must be
// added or moved here too.
AccountResponse account_response(const AccountRecord& account) {
  return {account.name,        std::string(provider_kind_name(account.provider)),
          account.email,       account.host,
          account.port,        account.smtp_host,
          account.smtp_port,   account.session_url,
          account.display_name};
}

namespace bucket {

// The numbers are positions in kAccountColumns, with name at 0 and display_name at 9; a change to
// that list must be repeated here.
Result<AccountRecord> account_record(const sqlite::Row& row, PasswordVault& vault) {
  AccountRecord account;
  // The provider is checked first, so a row with an unknown one fails before its password is
  // opened.
  auto provider = TRY(row.text(1));
  if (provider == "imap") {
    account.provider = ProviderKind::imap;
  } else if (provider == "jmap") {
    account.provider = ProviderKind::jmap;
  } else {
    return fail(std::format("invalid stored account provider {}", quoted(provider)));
  }
  account.name = TRY(row.text(0));
  account.email = TRY(row.text(2));
  // A NULL password skips the vault and leaves the record's password empty.
  auto stored = TRY(row.get<std::optional<std::string>>(3));
  if (stored) account.password = TRY(vault.open(*stored));
  account.host = TRY(row.get<std::optional<std::string>>(4));
  account.port = TRY(row.get<std::optional<std::uint16_t>>(5));
  account.smtp_host = TRY(row.get<std::optional<std::string>>(6));
  account.smtp_port = TRY(row.get<std::optional<std::uint16_t>>(7));
  account.session_url = TRY(row.get<std::optional<std::string>>(8));
  account.display_name = TRY(row.get<std::optional<std::string>>(9));
  return account;
}

Result<void> seal_clear_passwords(sqlite::Connection& db, std::string_view bucket_path) {
  constexpr std::string_view kStored = "SELECT name, password FROM accounts WHERE password <> ''";
  auto stored = TRY(db.query<std::string, std::string>(kStored));
  // This first look takes no write lock, so opening a bucket whose passwords are all sealed does
  // not wait for other writers. It also holds when no row was found.
  if (std::ranges::all_of(
          stored, [](const auto& row) { return PasswordVault::sealed(std::get<1>(row)); })) {
    return {};
  }
  auto vault = PasswordVault::beside(bucket_path);
  auto write = TRY(db.begin_in_turn(*sqlite::WriteQueue::of_file(bucket_path)));
  // Read again under the write lock: another opener may have sealed them meanwhile.
  for (const auto& [name, password] : TRY(db.query<std::string, std::string>(kStored))) {
    // Without this test, a password that another opener sealed in the meantime would be sealed
    // twice, and opening it once would give sealed text.
    if (PasswordVault::sealed(password)) continue;
    TRY(db.run("UPDATE accounts SET password = ?2 WHERE name = ?1", name,
               TRY(vault.seal(password))));
  }
  return write.commit();
}

Result<void> put_account(sqlite::Connection& db, std::string_view bucket_path,
                         const AccountRecord& account) {
  // Sealing comes before the first statement, so a failure of the vault leaves the tables
  // unchanged.
  auto password = TRY(PasswordVault::beside(bucket_path).seal(account.password));
  TRY(db.run(kUpsertAccount, account.name, provider_kind_name(account.provider), account.email,
             password, account.host, account.port, account.smtp_host, account.smtp_port,
             account.session_url, account.display_name));
  // Runs on every put but inserts only for an account without identities. A later change of the
  // address or display name therefore leaves existing identities as they are.
  TRY(db.run(kFirstIdentity, account.name, account.display_name, account.email));
  return {};
}

Result<bool> move_account(sqlite::Connection& db, std::string_view old_name,
                          std::string_view new_name) {
  // Equal names must not reach the steps below: the closing DELETE would remove the very tags that
  // the rename is meant to keep.
  if (old_name == new_name) {
    return db.one<bool>("SELECT EXISTS (SELECT 1 FROM accounts WHERE name = ?1)", old_name);
  }
  // No changed row means that no account had the old name. Names are unique, as the upsert's
  // conflict clause requires, so a new name that is already taken fails here, before any other
  // table is touched.
  if (TRY(db.run("UPDATE accounts SET name = ?2 WHERE name = ?1", old_name, new_name)) == 0) {
    return false;
  }
  for (auto sql : kMoveAccount) TRY(db.run(sql, old_name, new_name));
  // Renaming "work" to "office" copies each 'account:work' tag as 'account:office' and then
  // deletes the old ones. A plain UPDATE could collide on a message that already carries the new
  // tag; OR IGNORE keeps the existing row there.
  TRY(
      db.run("INSERT OR IGNORE INTO tags(message_id, tag, source) "
             "SELECT message_id, 'account:' || ?2, source FROM tags WHERE tag = 'account:' || ?1",
             old_name, new_name));
  TRY(db.run("DELETE FROM tags WHERE tag = 'account:' || ?1", old_name));
  return true;
}

}  // namespace bucket

Result<std::optional<AccountRecord>> Bucket::get_account(std::string_view name) {
  auto vault = bucket::PasswordVault::beside(path_);
  std::optional<AccountRecord> account;
  TRY(db_.visit(std::format("{} WHERE name = ?1", bucket::kAccountColumns), sqlite::arguments(name),
                [&](const sqlite::Row& row) -> Result<bool> {
                  account = TRY(bucket::account_record(row, vault));
                  // Returning false ends the visit after the first row. If no row matches, the
                  // callback never runs and the result stays empty, which is not an error.
                  return false;
                }));
  return account;
}

Result<std::vector<AccountRecord>> Bucket::list_accounts() {
  auto vault = bucket::PasswordVault::beside(path_);
  std::vector<AccountRecord> accounts;
  TRY(db_.visit(std::format("{} ORDER BY name", bucket::kAccountColumns), {},
                [&](const sqlite::Row& row) -> Result<bool> {
                  // One vault serves all rows. A row that cannot be mapped or opened fails the
                  // whole list rather than being left out.
                  accounts.push_back(TRY(bucket::account_record(row, vault)));
                  return true;
                }));
  return accounts;
}

Result<void> Bucket::upsert_account(const AccountRecord& account) {
  auto write = TRY(begin_write());
  TRY(bucket::put_account(db_, path_, account));
  return commit(std::move(write));
}

Result<bool> Bucket::rename_account(std::string_view old_name, std::string_view new_name) {
  // With equal names move_account only reads, so no write is begun for it.
  if (old_name == new_name) return bucket::move_account(db_, old_name, new_name);
  auto write = TRY(begin_write());
  // Returning here leaves the write without a commit; by then move_account has changed no row.
  if (!TRY(bucket::move_account(db_, old_name, new_name))) return false;
  TRY(commit(std::move(write)));
  return true;
}

Result<bool> Bucket::delete_account_without_compact(std::string_view name) {
  auto write = TRY(begin_write());
  // Only a purge that reports true is committed; on false or a failure the method returns with the
  // write uncommitted.
  if (!TRY(bucket::purge_account_data(db_, name))) return false;
  TRY(commit(std::move(write)));
  return true;
}

Result<void> Bucket::clear_account_passwords() {
  // A single statement is atomic in SQLite, so either every matching row is changed or none is,
  // without an explicit write around it.
  TRY(db_.run("UPDATE accounts SET password = '' WHERE password <> ''"));
  return {};
}

}  // namespace zarno::server
