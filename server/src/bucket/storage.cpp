/*
 * Stores mail pulled from or sent through a provider, with its handle, tags, attachments, thread,
 * read marks and pins, and also keeps an account's folders and sync cursor. The functions in the
 * bucket namespace run inside a write that the caller holds; most Bucket methods that change rows
 * open a write, call those functions and commit. A pulled message passes through upsert_pulled_in,
 * which materialize_sent shares for sent copies. Local changes still waiting to reach the provider
 * take precedence, so pulls and flag updates check for them before overwriting. Several methods
 * skip the write or the commit when nothing would change.
 */
#include "server/src/bucket/storage.hpp"

#include <algorithm>
#include <format>
#include <map>
#include <unordered_map>

#include "model/src/snippet.hpp"
#include "model/src/sql_query.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server::bucket {
namespace {

// Puts a newline between addresses and none at the end, the form decode_addresses splits again:
// two addresses a and b become "a\nb", and an empty list becomes an empty string. An address must
// therefore hold no newline itself.
std::string join_lines(const std::vector<std::string>& addresses) {
  std::string joined;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += addresses[i];
  }
  return joined;
}

// One handle row as provider_messages selects it. The handle columns are optional because each
// kind fills only its own and leaves the others NULL.
struct ProviderRow {
  std::string message_id;
  std::optional<std::string> mailbox;
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> uid_validity;
  std::optional<std::string> email_id;
  std::optional<std::string> ingested_at;

  // The order here must match the SELECT list in provider_messages, where ingested_at comes last
  // from the joined messages table.
  static constexpr auto columns = sqlite::columns(
      &ProviderRow::message_id, &ProviderRow::mailbox, &ProviderRow::uid,
      &ProviderRow::uid_validity, &ProviderRow::email_id, &ProviderRow::ingested_at);
};

// The threads that hold messages of the account and of no other, and the addresses the account
// writes from; every statement of the purge may refer to them.
constexpr std::string_view kAccountSets = R"(WITH
account_threads(thread) AS (
  SELECT DISTINCT thread FROM messages WHERE account = ?1 AND thread IS NOT NULL
  EXCEPT
  SELECT DISTINCT thread FROM messages WHERE account != ?1 AND thread IS NOT NULL
),
account_addresses(address) AS (
  SELECT lower(email) FROM identities WHERE account = ?1
  UNION
  SELECT lower(email) FROM accounts WHERE name = ?1
),
account_actions(id) AS (
  SELECT id FROM actions
   WHERE (kind = 'send' AND json_extract(intent, '$.account') = ?1)
      OR lower(json_extract(intent, '$.draft.draft.from')) IN account_addresses
      OR lower(json_extract(base, '$.draft.draft.from')) IN account_addresses
      OR target IN (SELECT 'draft:' || id FROM drafts WHERE lower(from_addr) IN account_addresses)
      OR target IN (SELECT 'thread:' || thread FROM account_threads)
)
)";

}  // namespace

Result<void> store_provider_ref(sqlite::Connection& db, std::string_view message_id,
                                const std::optional<provider::ProviderRef>& handle) {
  // Deleting first means a handle that changes kind leaves nothing of the old one behind, and that
  // an empty handle simply ends here.
  TRY(db.run("DELETE FROM provider_ref WHERE message_id = ?1", message_id));
  if (!handle) return {};
  if (const auto* imap = std::get_if<provider::Imap>(&*handle)) {
    TRY(
        db.run("INSERT INTO provider_ref(message_id, kind, mailbox, uid, uid_validity, email_id) "
               "VALUES (?1, 'imap', ?2, ?3, ?4, NULL)",
               message_id, imap->mailbox, imap->uid, imap->uid_validity));
  } else {
    // Whatever is not Imap is taken as Jmap; std::get would throw for any further alternative, so
    // a new kind needs its own branch.
    TRY(
        db.run("INSERT INTO provider_ref(message_id, kind, mailbox, uid, uid_validity, email_id) "
               "VALUES (?1, 'jmap', NULL, NULL, NULL, ?2)",
               message_id, std::get<provider::Jmap>(*handle).email_id));
  }
  return {};
}

Result<std::vector<ProviderMessage>> provider_messages(sqlite::Connection& db,
                                                       std::string_view account) {
  std::vector<ProviderMessage> messages;
  for (auto& row : TRY(db.query<ProviderRow>(
           "SELECT p.message_id, p.mailbox, p.uid, p.uid_validity, p.email_id, m.ingested_at "
           "FROM provider_ref p JOIN messages m ON m.message_id = p.message_id "
           "WHERE m.account = ?1",
           account))) {
    provider::ProviderRef handle;
    // The columns present decide the kind, not the kind column: an email id makes a Jmap handle,
    // otherwise mailbox, uid and uid_validity must all be there.
    if (row.email_id) {
      handle = provider::Jmap{*std::move(row.email_id)};
    } else if (row.mailbox && row.uid && row.uid_validity) {
      handle = provider::Imap{*std::move(row.mailbox), *row.uid, *row.uid_validity};
    } else {
      // One incomplete row fails the whole listing, and with it the callers that match messages by
      // handle.
      return fail(std::format("the provider handle of {} is incomplete", quoted(row.message_id)));
    }
    messages.push_back({std::move(row.message_id), std::move(handle), std::move(row.ingested_at)});
  }
  return messages;
}

Result<void> remove_message(sqlite::Connection& db, std::string_view message_id) {
  // The read mark is deleted by its own statement. An id that is not stored matches no rows and
  // still succeeds.
  TRY(db.run("DELETE FROM seen WHERE message_id = ?1", message_id));
  TRY(db.run("DELETE FROM messages WHERE message_id = ?1", message_id));
  return {};
}

Result<std::vector<std::string>> account_actions(sqlite::Connection& db, std::string_view account) {
  // The shared sets come first as a WITH clause and take the account as ?1, so the statement after
  // them must use that same number for it.
  return db.query<std::string>(std::string(kAccountSets) + "SELECT id FROM account_actions",
                               account);
}

Result<void> remove_device_rows(sqlite::Connection& db, std::string_view account,
                                std::span<const std::string> actions) {
  // The ids travel as one JSON array in a single parameter, which json_each unfolds into rows. The
  // SQL stays the same for any number of ids, and an empty list becomes [] and deletes no action.
  json::Array ids;
  for (const auto& id : actions) ids.emplace_back(id);
  const auto listed = json::write(json::Value(std::move(ids)));
  TRY(db.run("DELETE FROM accepted_actions WHERE id IN (SELECT value FROM json_each(?1))", listed));
  TRY(db.run("DELETE FROM actions WHERE id IN (SELECT value FROM json_each(?1))", listed));
  // These two deletes go by account alone, so they run even when no actions were given.
  TRY(db.run("DELETE FROM provider_writes WHERE account = ?1", account));
  TRY(db.run("DELETE FROM sync_state WHERE account = ?1", account));
  return {};
}

// Makes many deletes inside the caller's transaction. An error part-way returns with the earlier
// ones already made, so the caller must not commit after a failure.
Result<bool> purge_account_data(sqlite::Connection& db, std::string_view account) {
  if (!TRY(db.one<bool>("SELECT EXISTS (SELECT 1 FROM accounts WHERE name = ?1)", account))) {
    return false;
  }
  // Each statement works out the account's sets afresh from the rows still there. Once the
  // messages or identities are gone the sets shrink, which is why the order of the steps below
  // matters.
  auto with_sets = [&](std::string_view statement) -> Result<void> {
    TRY(db.run(std::string(kAccountSets) + std::string(statement), account));
    return {};
  };
  // Actions, drafts and conversations are found through the identities, the account and its
  // messages, so they go before those rows do.
  TRY(remove_device_rows(db, account, TRY(account_actions(db, account))));
  // A table name cannot be a bound parameter, so it is formatted into the text; the names come
  // only from this fixed list.
  for (std::string_view table : {"thread_state", "note", "thread_name"}) {
    TRY(with_sets(
        std::format("DELETE FROM {} WHERE thread IN (SELECT thread FROM account_threads)", table)));
  }
  // A merge is dropped when either of its ends is a thread that only this account has mail in.
  TRY(
      with_sets("DELETE FROM thread_merge WHERE source IN (SELECT thread FROM account_threads) "
                "OR target IN (SELECT thread FROM account_threads)"));
  // The read marks are found through the messages table, so this must run before the account's
  // messages are deleted.
  TRY(
      db.run("DELETE FROM seen WHERE message_id IN "
             "(SELECT message_id FROM messages WHERE account = ?1)",
             account));
  // The addresses come from the identities and accounts rows, so the drafts must go before the
  // account does. Both sides are lowercased, so letter case does not keep a draft.
  TRY(with_sets("DELETE FROM drafts WHERE lower(from_addr) IN account_addresses"));
  TRY(db.run("DELETE FROM accounts WHERE name = ?1", account));
  TRY(db.run("DELETE FROM messages WHERE account = ?1", account));
  TRY(db.run("DELETE FROM folders WHERE account = ?1", account));
  return true;
}

Result<void> set_provider_seen(sqlite::Connection& db, std::string_view message_id, bool seen,
                               std::int64_t since) {
  // The local change is checked before either branch, so a newer local mark is neither set nor
  // cleared by an older flag from the provider.
  if (TRY(changed_since(db, kSeenProbe, message_id, since))) return {};
  if (seen) {
    TRY(db.run("INSERT OR IGNORE INTO seen(message_id) VALUES (?1)", message_id));
  } else {
    // The test for the dir:sent tag is part of the delete, so an unseen flag on a sent message
    // changes nothing and is no error.
    TRY(
        db.run("DELETE FROM seen WHERE message_id = ?1 AND NOT EXISTS "
               "(SELECT 1 FROM tags WHERE message_id = ?1 AND tag = 'dir:sent')",
               message_id));
  }
  return {};
}

Result<void> set_provider_pinned(sqlite::Connection& db, std::string_view message_id, bool pinned,
                                 std::int64_t since) {
  if (TRY(changed_since(db, kPinnedProbe, message_id, since))) return {};
  if (pinned) {
    // A pin already there from another source becomes the provider's. If a message is pinned
    // locally and the provider then reports it pinned, a later unpin from the provider removes it.
    TRY(
        db.run("INSERT INTO tags(message_id, tag, source) VALUES (?1, 'is:pinned', 'provider') "
               "ON CONFLICT(message_id, tag) DO UPDATE SET source = 'provider'",
               message_id));
  } else {
    // A pin with any other source does not match, so it outlives the provider's unpin.
    TRY(
        db.run("DELETE FROM tags WHERE message_id = ?1 AND tag = 'is:pinned' "
               "AND source = 'provider'",
               message_id));
  }
  return {};
}

// Splits at newlines and drops one carriage return before each. "a\r\nb\n" gives a and b, with no
// empty entry for the final newline, while a blank line in the middle gives an empty address.
std::vector<std::string> decode_addresses(const std::optional<std::string>& stored) {
  std::vector<std::string> addresses;
  if (!stored) return addresses;
  std::string_view rest = *stored;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    // Without a further newline, end is npos and substr takes all that is left.
    auto line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    addresses.emplace_back(line);
    // The last line must leave the loop here: npos + 1 wraps to 0, so remove_prefix would drop
    // nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return addresses;
}

}  // namespace zarno::server::bucket

namespace zarno::server {
namespace {

// On conflict ingested_at is not assigned, so a message keeps the time it was first stored. The
// bracketed comparison is 0 or 1, so body_version 3 becomes 4 whether one body column changed or
// all three, and stays 3 when none did. IS NOT is used because it also compares NULLs. In the
// update, an unqualified column is the stored value and excluded is the new one.
constexpr std::string_view kUpsertMessage =
    "INSERT INTO messages(message_id, account, from_addr, from_name, to_addrs, cc_addrs, "
    "delivered_to_addrs, subject, date, body_text, snippet, body_html, blocked_images, raw_size, "
    "ingested_at, body_available) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
    "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 1) "
    "ON CONFLICT(message_id) DO UPDATE SET account=excluded.account, "
    "from_addr=excluded.from_addr, from_name=excluded.from_name, to_addrs=excluded.to_addrs, "
    "cc_addrs=excluded.cc_addrs, delivered_to_addrs=excluded.delivered_to_addrs, "
    "subject=excluded.subject, date=excluded.date, body_text=excluded.body_text, "
    "snippet=excluded.snippet, body_html=excluded.body_html, "
    "blocked_images=excluded.blocked_images, raw_size=excluded.raw_size, body_available=1, "
    "body_version = body_version + (body_text IS NOT excluded.body_text "
    "OR body_html IS NOT excluded.body_html OR blocked_images IS NOT excluded.blocked_images)";

// The closing WHERE turns an upsert with identical values into no update at all. IS NOT treats two
// NULLs as equal, where != would yield NULL and miss a change to or from NULL.
constexpr std::string_view kUpsertAttachment =
    "INSERT INTO attachments(message_id, part_id, filename, content_type, size, disposition, "
    "content_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT(message_id, part_id) DO UPDATE SET filename=excluded.filename, "
    "content_type=excluded.content_type, size=excluded.size, disposition=excluded.disposition, "
    "content_id=excluded.content_id "
    "WHERE filename IS NOT excluded.filename OR content_type IS NOT excluded.content_type "
    "OR size IS NOT excluded.size OR disposition IS NOT excluded.disposition "
    "OR content_id IS NOT excluded.content_id";

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

// A provider write that moves or deletes the message at its provider, the oldest first.
Result<std::optional<std::string>> pending_destructive_write(sqlite::Connection& db,
                                                             const NormalizedMessage& message) {
  return db.optional<std::string>(
      "SELECT kind FROM provider_writes WHERE account = ?1 AND message_id = ?2 "
      "AND kind IN ('trash', 'archive', 'move', 'delete') ORDER BY id",
      message.account, message.message_id);
}

// The tags follow the normaliser's list. While a local move waits to reach the provider, the
// folder and role tags stay as the move left them.
Result<void> store_tags(sqlite::Connection& db, const NormalizedMessage& message, bool pending) {
  // Only tags written by the normaliser can be removed. Those starting with account:, folder: or
  // dir: stay even when the new list lacks them, and so does a pin whose source is the provider.
  for (const auto& tag : TRY(db.query<std::string>(
           "SELECT tag FROM tags WHERE message_id = ?1 AND tag NOT GLOB 'account:*' "
           "AND tag NOT GLOB 'folder:*' AND tag NOT GLOB 'dir:*' AND source = 'normalize'",
           message.message_id))) {
    if (contains(message.tags, tag) || (pending && tag.starts_with("role:"))) continue;
    TRY(db.run("DELETE FROM tags WHERE message_id = ?1 AND tag = ?2", message.message_id, tag));
  }
  for (const auto& tag : message.tags) {
    // The same two kinds are skipped when adding, or the pull would bring back the folder the
    // message is being moved out of.
    if (pending && (tag.starts_with("folder:") || tag.starts_with("role:"))) continue;
    // A tag already present is ignored, so its row keeps the source it has.
    TRY(db.run("INSERT OR IGNORE INTO tags(message_id, tag) VALUES (?1, ?2)", message.message_id,
               tag));
  }
  return {};
}

// Parts missing from the new message are deleted first, then the rest are inserted or updated by
// part id, so the table ends up with just the message's own parts.
Result<void> store_attachments(sqlite::Connection& db, const NormalizedMessage& message) {
  for (const auto& part_id : TRY(db.query<std::string>(
           "SELECT part_id FROM attachments WHERE message_id = ?1", message.message_id))) {
    if (std::ranges::any_of(message.attachments,
                            [&](const Attachment& kept) { return kept.part_id == part_id; })) {
      continue;
    }
    TRY(db.run("DELETE FROM attachments WHERE message_id = ?1 AND part_id = ?2", message.message_id,
               part_id));
  }
  for (const auto& attachment : message.attachments) {
    TRY(db.run(kUpsertAttachment, message.message_id, attachment.part_id, attachment.filename,
               attachment.content_type, attachment.size, attachment.disposition,
               attachment.content_id));
  }
  return {};
}

// Puts the message in its conversation, and joins the conversations that its key and its own id
// name.
Result<void> store_thread(sqlite::Connection& db, const NormalizedMessage& message) {
  // The first argument is a JSON array, here of one message id; the empty array is passed for the
  // second.
  TRY(bucket::repair_threads(db, json::write(std::vector<std::string>{message.message_id}), "[]"));
  auto key = std::ranges::find_if(
      message.tags, [](const std::string& tag) { return tag.starts_with("thread:"); });
  if (key != message.tags.end()) {
    // Only the first thread: tag counts. The prefix is 7 characters long, so "thread:abc" joins
    // under the key abc.
    TRY(bucket::join_keyed_thread(db, std::string_view(*key).substr(7)));
  }
  TRY(bucket::join_keyed_thread(db, message.message_id));
  return {};
}

// Matches flags to messages by provider handle and calls apply for each match inside one write. An
// error from any call returns before the commit, so a batch is not committed in part.
template <class Apply>
Result<void> apply_flags(Bucket& bucket, std::string_view account,
                         std::span<const ProviderFlag> flags, std::int64_t since, Apply apply) {
  // Listing the account's handles reads every message of it, which a pull without flags (every
  // pull of one new message) need not pay for.
  if (flags.empty()) return {};
  auto& db = bucket.connection();
  auto write = TRY(bucket.begin_write());
  std::unordered_map<provider::ProviderRef, std::string, provider::ProviderRefHash> by_handle;
  for (auto& stored : TRY(bucket::provider_messages(db, account))) {
    // Should two messages share a handle, the one listed later wins, and the listing has no set
    // order.
    by_handle.insert_or_assign(std::move(stored.provider_ref), std::move(stored.message_id));
  }
  for (const auto& flag : flags) {
    auto found = by_handle.find(flag.provider_ref);
    // A flag whose handle belongs to no stored message of the account is skipped without an error.
    if (found != by_handle.end()) TRY(apply(db, found->second, flag.value, since));
  }
  return bucket.commit(std::move(write));
}

// Whether an upsert of a pulled message changed the bucket, from what it gave.
bool wrote(std::optional<bool> stored, bool replace) {
  // True is a new message and false one that was already stored, which was rewritten only under
  // replace. An empty result, from a message held back by a waiting delete, is never a change.
  return stored == true || (stored == false && replace);
}

}  // namespace

Result<std::optional<bool>> Bucket::upsert_pulled(NormalizedMessage message, bool replace) {
  auto write = TRY(begin_write());
  auto stored = TRY(upsert_pulled_in(std::move(message), replace));
  // Without a change the write is dropped uncommitted, so pulling a known message again costs no
  // commit.
  if (wrote(stored, replace)) TRY(commit(std::move(write)));
  return stored;
}

// Must run inside a write that the caller holds and commits. It gives true for a new message,
// false for one already stored, and nothing when a waiting delete keeps the message out.
Result<std::optional<bool>> Bucket::upsert_pulled_in(NormalizedMessage message, bool replace) {
  auto pending_kind = TRY(pending_destructive_write(db_, message));
  // Storing the message now would bring back mail the user has deleted but the provider still
  // holds.
  if (pending_kind == "delete") return std::nullopt;
  const bool pending = pending_kind.has_value();
  const bool existed = TRY(db_.one<bool>(
      "SELECT EXISTS (SELECT 1 FROM messages WHERE message_id = ?1)", message.message_id));
  // Without replace a stored message is left entirely alone: body, tags, handle and attachments.
  if (existed && !replace) return false;

  auto snippet = model::clean_snippet(message.body_text);
  TRY(db_.run(kUpsertMessage, message.message_id, message.account, message.from_addr,
              message.from_name, bucket::join_lines(message.to_addrs),
              bucket::join_lines(message.cc_addrs), bucket::join_lines(message.delivered_to_addrs),
              message.subject, message.date, message.body_text, snippet, message.body_html,
              message.blocked_images, message.raw_size));
  // While a move or removal waits, the handle on record is left as it is and not replaced by the
  // one this pull saw.
  if (!pending) TRY(bucket::store_provider_ref(db_, message.message_id, message.provider_ref));
  TRY(store_tags(db_, message, pending));
  TRY(store_thread(db_, message));
  // Sent mail counts as read from the start; set_provider_seen relies on the same tag to keep it
  // so.
  if (contains(message.tags, "dir:sent")) {
    TRY(db_.run("INSERT OR IGNORE INTO seen(message_id) VALUES (?1)", message.message_id));
  }
  TRY(store_attachments(db_, message));
  return !existed;
}

Result<std::string> Bucket::materialize_sent(MailAccount account, const OutgoingMessage& outgoing,
                                             std::optional<provider::ProviderRef> provider_ref,
                                             std::string_view raw, bool replace,
                                             std::string_view sent_draft) {
  auto message = TRY(normalize_sent(account, outgoing.from_email, std::move(provider_ref), raw));
  // A reply is filed in the conversation of the message it answers. The thread tags from
  // normalising are removed first, because store_thread reads only the first one it finds.
  if (outgoing.in_reply_to) {
    auto thread = TRY(resolved_thread_for_message(*outgoing.in_reply_to));
    std::erase_if(message.tags, [](const std::string& tag) { return tag.starts_with("thread:"); });
    message.tags.push_back("thread:" + thread);
  }
  // The contents are paired with the parts by index further down, so differing counts must stop
  // here, before anything is written.
  if (message.attachments.size() != outgoing.attachments.size()) {
    return fail("sent MIME attachment count differs from queued snapshot");
  }
  // The id and part ids are copied out now because the message is moved into the upsert below.
  auto message_id = message.message_id;
  std::vector<std::string> part_ids;
  part_ids.reserve(message.attachments.size());
  for (const auto& attachment : message.attachments) part_ids.push_back(attachment.part_id);
  auto write = TRY(begin_write());
  const auto stored = TRY(upsert_pulled_in(std::move(message), replace));
  // The draft goes in the same write as the copy, so that no stop between the two can leave the
  // draft of a message already sent.
  const bool removed = !sent_draft.empty() && TRY(bucket::delete_draft(db_, sent_draft));
  // Either change is enough to commit. If a pull has already stored the copy and replace is false,
  // the upsert changes nothing, yet the draft's removal must still be kept.
  if (wrote(stored, replace) || removed) TRY(commit(std::move(write)));
  // A copy that was already stored and not replaced keeps the attachment contents it has.
  if (!replace && stored == false) return message_id;
  // The part id comes from the normalised message and the bytes from the outgoing one, so both
  // must list the attachments in the same order; the earlier check compares only the counts.
  for (std::size_t i = 0; i < part_ids.size(); ++i) {
    const auto& content = outgoing.attachments[i].content;
    TRY(retain_attachment(message_id, part_ids[i], std::as_bytes(std::span(content))));
  }
  return message_id;
}

Result<std::size_t> Bucket::remove_provider_messages(std::string_view account,
                                                     std::span<const provider::ProviderRef> refs) {
  if (refs.empty()) return 0;
  auto write = TRY(begin_write());
  std::size_t removed = 0;
  // Goes through the account's own handles, so a ref that matches none of them is ignored and not
  // counted.
  for (const auto& stored : TRY(bucket::provider_messages(db_, account))) {
    if (std::ranges::find(refs, stored.provider_ref) == refs.end()) continue;
    TRY(bucket::remove_message(db_, stored.message_id));
    ++removed;
  }
  TRY(commit(std::move(write)));
  return removed;
}

Result<void> Bucket::replace_folders(std::string_view account,
                                     std::span<const FolderEntry> folders) {
  // Nearly every pull names the folders it named before; that takes no write.
  std::map<std::string, std::optional<std::string>> wanted;
  // For a name given twice the last role wins, just as the upsert below would leave it, so the
  // comparison is with what a write would really store. Being sorted maps, the two also compare
  // equal when only the order of the folders differs.
  for (const auto& folder : folders) wanted.insert_or_assign(folder.name, folder.role);
  std::map<std::string, std::optional<std::string>> stored;
  for (auto& [name, role] : TRY(db_.query<std::string, std::optional<std::string>>(
           "SELECT name, role FROM folders WHERE account = ?1", account))) {
    stored.emplace(std::move(name), std::move(role));
  }
  if (stored == wanted) return {};
  auto write = TRY(begin_write());
  // Clearing the account's rows first is what drops folders the provider no longer names.
  TRY(db_.run("DELETE FROM folders WHERE account = ?1", account));
  for (const auto& folder : folders) {
    TRY(
        db_.run("INSERT INTO folders(account, name, role) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(account, name) DO UPDATE SET role=excluded.role",
                account, folder.name, folder.role));
  }
  return commit(std::move(write));
}

Result<std::optional<provider::SyncCursor>> Bucket::sync_state(std::string_view account) {
  auto stored =
      TRY(db_.optional<std::string>("SELECT cursor FROM sync_state WHERE account = ?1", account));
  // No stored cursor is a normal empty result, whereas one that cannot be parsed is an error that
  // names the account.
  if (!stored) return std::nullopt;
  return context(json::read<provider::SyncCursor>(*stored),
                 std::format("the sync cursor of {} does not read", quoted(account)));
}

Result<void> Bucket::set_sync_state(std::string_view account, const provider::SyncCursor& cursor) {
  // A batch that leaves the cursor where it was (every arrival of the demo's provider) takes no
  // write of its own.
  auto text = json::write(cursor);
  // The comparison is on the serialised text. An account without a row yields an empty optional,
  // which never equals the text, so its first cursor is written.
  if (TRY(db_.optional<std::string>("SELECT cursor FROM sync_state WHERE account = ?1", account)) ==
      text) {
    return {};
  }
  auto write = TRY(begin_write());
  TRY(
      db_.run("INSERT INTO sync_state(account, cursor) VALUES (?1, ?2) "
              "ON CONFLICT(account) DO UPDATE SET cursor=excluded.cursor",
              account, text));
  return commit(std::move(write));
}

// Takes a message id directly and uses a write of its own, where apply_provider_seen finds
// messages by handle and shares one write among many.
Result<void> Bucket::set_provider_seen(std::string_view message_id, bool seen, std::int64_t since) {
  auto write = TRY(begin_write());
  TRY(bucket::set_provider_seen(db_, message_id, seen, since));
  return commit(std::move(write));
}

Result<void> Bucket::set_provider_pinned(std::string_view message_id, bool pinned,
                                         std::int64_t since) {
  auto write = TRY(begin_write());
  TRY(bucket::set_provider_pinned(db_, message_id, pinned, since));
  return commit(std::move(write));
}

Result<void> Bucket::apply_provider_seen(std::string_view account,
                                         std::span<const ProviderFlag> flags, std::int64_t since) {
  return apply_flags(*this, account, flags, since, bucket::set_provider_seen);
}

Result<void> Bucket::apply_provider_pinned(std::string_view account,
                                           std::span<const ProviderFlag> flags,
                                           std::int64_t since) {
  return apply_flags(*this, account, flags, since, bucket::set_provider_pinned);
}

Result<bool> Bucket::mark_seen(std::string_view message_id) {
  auto write = TRY(begin_write());
  // The insert counts 1 row for a new mark and 0 when the message was already seen, so a second
  // call gives false.
  auto added = TRY(db_.run("INSERT OR IGNORE INTO seen(message_id) VALUES (?1)", message_id));
  TRY(commit(std::move(write)));
  return added == 1;
}

Result<std::vector<Notice>> Bucket::notices(std::span<const std::string> threads,
                                            std::span<const std::string> views) {
  // With either list empty nothing could match, so the query is not run.
  if (threads.empty() || views.empty()) return std::vector<Notice>{};
  std::vector<Notice> notices;
  // Grouping by thread gives one notice per conversation, even when it is unread in several of the
  // views. The sender is the display name, or the address when the name is NULL or empty. The
  // thread placeholders come first in the text, so threads must also be bound before views.
  for (auto& [message_id, sender, subject] :
       TRY(db_.query<std::string, std::optional<std::string>, std::optional<std::string>>(
           std::format("SELECT vt.message_id, COALESCE(NULLIF(m.from_name, ''), m.from_addr), "
                       "m.subject FROM view_threads vt "
                       "JOIN messages m ON m.message_id = vt.message_id "
                       "WHERE vt.thread IN ({}) AND vt.view IN ({}) AND vt.has_unread = 1 "
                       "GROUP BY vt.thread",
                       model::placeholders(threads.size()), model::placeholders(views.size())),
           threads, views))) {
    notices.push_back({std::move(message_id), std::move(sender), std::move(subject)});
  }
  return notices;
}

}  // namespace zarno::server
