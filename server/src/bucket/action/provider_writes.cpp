/*
 * Queues changes to hosted messages for the provider and shows their effect in the local tables at
 * once. Queueing looks up the message's handle and placement, replaces the pending writes that the
 * new one makes moot, stores the new write with its handle as text, then applies it locally.
 * Confirmations from the provider go through the same update code as the local effect of most
 * actions, so both leave the same kind of rows. The free functions open no transaction; some of
 * the `Bucket` methods wrap them in one.
 */
#include "server/src/bucket/action/provider_writes.hpp"

#include <format>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/storage.hpp"

namespace zarno::server::bucket {
namespace {

using namespace provider;

// The kinds that a new write of each group replaces for the same message.
constexpr std::string_view kReadGroup = R"(["mark_read","mark_unread"])";
// These JSON arrays are bound as query parameters and unpacked by `json_each`, so their entries
// must match the stored kind names.
constexpr std::string_view kPinGroup = R"(["pin","unpin"])";
constexpr std::string_view kPlacementGroup = R"(["trash","archive","move"])";

// A delete also lands in the placement group here, but the query in `queue_hosted_write` clears
// every kind for it.
std::string_view supersede_group(const WriteAction& action) {
  if (std::holds_alternative<MarkRead>(action) || std::holds_alternative<MarkUnread>(action)) {
    return kReadGroup;
  }
  if (std::holds_alternative<Pin>(action) || std::holds_alternative<Unpin>(action)) {
    return kPinGroup;
  }
  return kPlacementGroup;
}

// True for archive, trash, move and delete, the actions for which an earlier placement write
// decides the handle.
bool moves_the_message(const WriteAction& action) {
  return !std::holds_alternative<MarkRead>(action) && !std::holds_alternative<MarkUnread>(action) &&
         !std::holds_alternative<Pin>(action) && !std::holds_alternative<Unpin>(action);
}

// The role and the folder name taken when the account has no folder of that role.
struct Destination {
  // None for a plain move, which names its folder directly.
  std::optional<std::string_view> role;
  std::string_view folder;
};

// None means that the action gives the message no new folder: read, pin and delete actions are
// left to `confirm_write`.
std::optional<Destination> destination(const WriteAction& action) {
  if (std::holds_alternative<Archive>(action)) return Destination{"archive", "Archive"};
  if (std::holds_alternative<Trash>(action)) return Destination{"trash", "Trash"};
  if (const auto* move = std::get_if<Move>(&action)) return Destination{std::nullopt, move->folder};
  return std::nullopt;
}

Result<void> place_locally(sqlite::Connection& db, std::string_view message_id,
                           std::string_view account, const Destination& to) {
  // With no role, `role = NULL` matches no row and the given folder name is used. With a role, the
  // first folder by name wins: for an archive in an account whose archive folder is "Old Mail",
  // the tags become "folder:Old Mail" and "role:archive"; with no such folder, "folder:Archive"
  // and "role:archive".
  auto folder = TRY(db.one<std::string>(
      "SELECT COALESCE((SELECT name FROM folders WHERE account = ?1 AND role = ?2 ORDER BY name), "
      "?3)",
      account, to.role, to.folder));
  std::vector<std::string> tags{"folder:" + folder};
  if (to.role) tags.push_back(std::format("role:{}", *to.role));
  return replace_placement(db, message_id, tags);
}

Result<void> apply_locally(sqlite::Connection& db, std::string_view message_id,
                           std::string_view account, const WriteAction& action) {
  if (auto to = destination(action)) return place_locally(db, message_id, account, *to);
  // The default value is always overwritten, since the actions that reach this point are exactly
  // the five tested below.
  WriteBackConfirmation confirmation;
  if (std::holds_alternative<MarkRead>(action)) confirmation = Read{};
  if (std::holds_alternative<MarkUnread>(action)) confirmation = Unread{};
  // False records the pin with source "user"; a later confirmation from the provider can change
  // that to "provider".
  if (std::holds_alternative<Pin>(action)) confirmation = Pinned{false};
  if (std::holds_alternative<Unpin>(action)) confirmation = Unpinned{};
  if (std::holds_alternative<Delete>(action)) confirmation = Deleted{};
  return confirm_write(db, message_id, confirmation);
}

// Columns 2 to 4 are read as optional so that a NULL gives an error naming the missing part. All
// three are required, because a UID identifies a message only within its mailbox and UIDVALIDITY.
Result<ProviderRef> imap_handle(const sqlite::Row& row) {
  auto mailbox = TRY(row.get<std::optional<std::string>>(2));
  if (!mailbox) return fail("stored IMAP handle has no mailbox");
  auto uid = TRY(row.get<std::optional<std::uint32_t>>(3));
  if (!uid) return fail("stored IMAP handle has no UID");
  auto validity = TRY(row.get<std::optional<std::uint32_t>>(4));
  if (!validity) return fail("stored IMAP handle has no UIDVALIDITY");
  return Imap{*std::move(mailbox), *uid, *validity};
}

// Reads by position, so the column order must stay that of the SELECT in `writeback_target`.
Result<WritebackTarget> writeback_row(const sqlite::Row& row) {
  WritebackTarget target;
  target.account = TRY(row.text(0));
  const auto kind = TRY(row.text(1));
  if (kind == "imap") {
    target.handle = TRY(imap_handle(row));
  } else if (kind == "jmap") {
    auto email_id = TRY(row.get<std::optional<std::string>>(5));
    if (!email_id) return fail("stored JMAP handle has no email id");
    target.handle = Jmap{*std::move(email_id)};
  } else {
    return fail(std::format("invalid stored provider handle kind {}", quoted(kind)));
  }
  target.in_trash = TRY(row.boolean(6));
  target.in_archive = TRY(row.boolean(7));
  // The column holds a JSON array built by SQLite, which is "[]" when the message has no folder
  // tag.
  target.folders = TRY(json::read<std::vector<std::string>>(TRY(row.text(8))));
  return target;
}

// An IMAP handle text, read positionally: [mailbox, uid, uidvalidity].
struct ImapHandle {
  std::string mailbox;
  std::uint32_t uid = 0;
  std::uint32_t uid_validity = 0;
  static constexpr auto fields = json::fields(
      json::field("mailbox", &ImapHandle::mailbox), json::field("uid", &ImapHandle::uid),
      json::field("uid_validity", &ImapHandle::uid_validity));
};

}  // namespace

std::string no_handle_reason(std::string_view message_id) {
  return std::format("message {} has no stored provider handle; re-pull to refresh",
                     quoted(message_id));
}

// The result is an array for IMAP, such as ["INBOX",7,3], and a JSON string for JMAP, such as
// "M1". Writing the mailbox as JSON escapes quotes and backslashes in its name.
std::string encode_provider_ref(const ProviderRef& ref) {
  if (const auto* jmap = std::get_if<Jmap>(&ref)) return json::write(json::Value(jmap->email_id));
  const auto& imap = std::get<Imap>(ref);
  return std::format("[{},{},{}]", json::write(json::Value(imap.mailbox)), imap.uid,
                     imap.uid_validity);
}

Result<ProviderRef> decode_provider_ref(std::string_view text) {
  // The first character is enough to tell the forms apart: a JMAP id is stored with its quotes, so
  // even an id that begins with a bracket does not start the text with one.
  if (text.starts_with('[')) {
    auto handle = TRY(json::read<ImapHandle>(text));
    return Imap{std::move(handle.mailbox), handle.uid, handle.uid_validity};
  }
  return Jmap{TRY(json::read<std::string>(text))};
}

Result<std::optional<WritebackTarget>> writeback_target(sqlite::Connection& db,
                                                        std::string_view message_id) {
  // Stays none when the message is unknown or has no `provider_ref` row, because the join then
  // yields nothing. In the query, "folder:" is seven characters long and `substr` counts from 1,
  // so position 8 turns "folder:Work" into "Work".
  std::optional<WritebackTarget> target;
  TRY(db.each(
      "SELECT m.account, p.kind, p.mailbox, p.uid, p.uid_validity, p.email_id, "
      "EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id AND t.tag = 'role:trash'), "
      "EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id AND t.tag = 'role:archive'), "
      "(SELECT json_group_array(substr(t.tag, 8)) FROM tags t "
      "WHERE t.message_id = m.message_id AND t.tag GLOB 'folder:*') "
      "FROM messages m JOIN provider_ref p ON p.message_id = m.message_id WHERE m.message_id = ?1",
      {message_id}, [&](const sqlite::Row& row) -> Result<void> {
        if (!target) target = TRY(writeback_row(row));
        return {};
      }));
  return target;
}

Result<void> confirm_write(sqlite::Connection& db, std::string_view message_id,
                           const WriteBackConfirmation& confirmation) {
  if (std::holds_alternative<Read>(confirmation)) {
    // Ignoring a duplicate lets the same confirmation be applied twice without an error.
    TRY(db.run("INSERT OR IGNORE INTO seen(message_id) VALUES (?1)", message_id));
  } else if (std::holds_alternative<Unread>(confirmation)) {
    TRY(db.run("DELETE FROM seen WHERE message_id = ?1", message_id));
  } else if (const auto* pinned = std::get_if<Pinned>(&confirmation)) {
    // The update on conflict keeps one pin tag per message and lets the latest source win.
    TRY(
        db.run("INSERT INTO tags(message_id, tag, source) VALUES (?1, 'is:pinned', ?2) "
               "ON CONFLICT(message_id, tag) DO UPDATE SET source = excluded.source",
               message_id, pinned->on_provider ? "provider" : "user"));
  } else if (std::holds_alternative<Unpinned>(confirmation)) {
    TRY(db.run("DELETE FROM tags WHERE message_id = ?1 AND tag = 'is:pinned'", message_id));
  } else if (std::holds_alternative<Deleted>(confirmation)) {
    TRY(remove_message(db, message_id));
  } else {
    const auto& moved = std::get<Moved>(confirmation);
    std::vector<std::string> tags;
    for (const auto& folder : moved.folders) {
      tags.push_back("folder:" + folder.name);
      if (folder.role) tags.push_back("role:" + *folder.role);
    }
    TRY(replace_placement(db, message_id, tags));
    // The new handle replaces the stored one here, so that later writes address the message where
    // it now is.
    TRY(store_provider_ref(db, message_id, moved.provider_ref));
    auto account =
        TRY(db.one<std::string>("SELECT account FROM messages WHERE message_id = ?1", message_id));
    for (const auto& folder : moved.account_folders) {
      // Refreshes the roles that `place_locally` looks up. A folder reported without a role has
      // its stored role cleared.
      TRY(
          db.run("INSERT INTO folders(account, name, role) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT(account, name) DO UPDATE SET role=excluded.role",
                 account, folder.name, folder.role));
    }
  }
  return {};
}

// Returns false, with nothing queued or changed, when the message has no handle, is outside the
// trash although `only_in_trash` is set, or already has the role that the action would give it. It
// makes several dependent changes, so callers should run it inside a write transaction.
Result<bool> queue_hosted_write(sqlite::Connection& db, std::string_view message_id,
                                const WriteAction& action, bool only_in_trash) {
  auto target = TRY(writeback_target(db, message_id));
  if (!target) return false;
  if (only_in_trash && !target->in_trash) return false;
  if ((std::holds_alternative<Trash>(action) && target->in_trash) ||
      (std::holds_alternative<Archive>(action) && target->in_archive)) {
    return false;
  }
  const auto kind = stored_kind(action);
  const auto* move = std::get_if<Move>(&action);
  // A message already on its way to another folder is still found under its first handle.
  std::optional<std::string> handle;
  if (moves_the_message(action)) {
    // Has to run before the DELETE below, which removes the row it reads. If an archive is pending
    // with ["INBOX",7,3] and a trash follows, the trash takes over that handle and the archive row
    // goes.
    handle = TRY(db.optional<std::string>(
        "SELECT provider_ref FROM provider_writes WHERE account = ?1 AND message_id = ?2 "
        "AND kind IN (SELECT value FROM json_each(?3)) ORDER BY id LIMIT 1",
        target->account, message_id, kPlacementGroup));
  }
  if (!handle) handle = encode_provider_ref(target->handle);
  // Only the latest write of a group stays queued: an unread replaces a pending read but leaves a
  // pending pin alone. A delete drops every pending write for the message, as none of them matters
  // once it is gone.
  TRY(
      db.run("DELETE FROM provider_writes WHERE account = ?1 AND message_id = ?2 "
             "AND (?3 = 'delete' OR kind IN (SELECT value FROM json_each(?4)))",
             target->account, message_id, kind, supersede_group(action)));
  TRY(
      db.run("INSERT INTO provider_writes(account, message_id, kind, folder, provider_ref) "
             "VALUES (?1, ?2, ?3, ?4, ?5)",
             target->account, message_id, kind,
             move ? std::optional<std::string_view>(move->folder) : std::nullopt, *handle));
  // Comes last because a delete removes the message locally, while the steps above rely on its
  // stored handle and account.
  TRY(apply_locally(db, message_id, target->account, action));
  return true;
}

}  // namespace zarno::server::bucket

namespace zarno::server {

Result<std::optional<bucket::WritebackTarget>> Bucket::writeback_target(
    std::string_view message_id) {
  return bucket::writeback_target(db_, message_id);
}

Result<void> Bucket::confirm_write(std::string_view message_id,
                                   const provider::WriteBackConfirmation& confirmation) {
  // Opens no transaction, unlike `apply_write_back`, so it suits a caller that already holds one.
  return bucket::confirm_write(db_, message_id, confirmation);
}

Result<void> Bucket::apply_write_back(std::string_view message_id,
                                      const provider::WriteBackConfirmation& confirmation) {
  auto write = TRY(begin_write());
  TRY(bucket::confirm_write(db_, message_id, confirmation));
  return commit(std::move(write));
}

Result<void> Bucket::queue_hosted_write_backs(
    std::span<const std::pair<std::string, provider::WriteAction>> writes) {
  auto write = TRY(begin_write());
  for (const auto& [message_id, action] : writes) {
    // The returned flag is dropped, so a message that queues nothing is skipped and the batch goes
    // on. An error, by contrast, returns before the commit that covers the whole batch.
    TRY(bucket::queue_hosted_write(db_, message_id, action, false));
  }
  return commit(std::move(write));
}

Result<void> Bucket::queue_hosted_write_back(std::string_view message_id,
                                             const provider::WriteAction& action) {
  // The span passed below points at this local pair, which outlives the call because the writes
  // are handled before it returns.
  const std::pair<std::string, provider::WriteAction> write{std::string(message_id), action};
  return queue_hosted_write_backs({&write, 1});
}

}  // namespace zarno::server
