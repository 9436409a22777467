#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "model/src/list_order.hpp"
#include "model/src/list_rows.hpp"
#include "model/src/workflow.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/records.hpp"
#include "server/src/bucket/replica_log.hpp"
#include "server/src/bucket/view_changes.hpp"
#include "server/src/email/outgoing.hpp"
#include "server/src/normalize/normalize.hpp"
#include "server/src/normalize/normalized_message.hpp"
#include "server/src/provider/records.hpp"

namespace zarno::server {

// The counts shown beside one view: conversations (attachments for the files view), unread
// conversations, and the newest dates of a member and of an unseen member.
struct ViewCounts {
  std::int64_t total = 0;
  std::int64_t unread = 0;
  std::optional<std::int64_t> latest;
  std::optional<std::int64_t> latest_unread;

  bool operator==(const ViewCounts&) const = default;

  static constexpr auto fields = json::fields(
      json::field("total", &ViewCounts::total), json::field("unread", &ViewCounts::unread),
      json::field("latest", &ViewCounts::latest),
      json::field("latest_unread", &ViewCounts::latest_unread));
};

// The newest date of a view's members, and of its unseen members.
struct LatestDates {
  std::optional<std::int64_t> latest;
  std::optional<std::int64_t> latest_unread;

  bool operator==(const LatestDates&) const = default;
};

// One open bucket: the SQLite store of one workspace copy, with the canonical path of its file.
// A bucket is opened for an operation or a task and closed when it goes; it is moved, never
// copied, and used by one thread at a time. Any number of buckets, in this process or others, may
// have the same file open; writers take SQLite's write lock when they begin and wait up to five
// seconds for it. Every write ends in `commit`, which brings the view membership up to date and
// wakes the bucket's subscribers (see changes.hpp). Reads open no transaction.
class Bucket {
 public:
  // The schema version that this store reads and writes.
  static constexpr int kSchemaVersion = 16;

  // Opens the bucket file at `path`, creating it when it is missing and migrating a file of
  // versions 8 to 15; any other version is refused and the file left as it is. `key` is the
  // workspace's key for the file and is not kept.
  static Result<Bucket> open(std::string_view path, std::string_view key);

  // A bucket on an existing file for readers that never write: opened read-only, never created,
  // migrated or changed.
  static Result<Bucket> open_replica_reader(std::string_view path, std::string_view key);

  Bucket(Bucket&&) noexcept = default;
  Bucket& operator=(Bucket&&) noexcept = default;

  // The canonical path of the bucket's file.
  const std::string& path() const { return path_; }

  // The bucket's connection, for the free functions that run inside a caller's transaction.
  sqlite::Connection& connection() { return db_; }

  // --- Writes and their commit.

  // Begins a write: takes the write lock at once, so that what the write reads stays true until
  // it commits. The transaction rolls back unless handed to `commit`.
  Result<sqlite::Transaction> begin_write();

  // Brings the view membership up to date inside the write, commits it and wakes the bucket's
  // subscribers. On failure everything the write did is rolled back and nobody is woken.
  Result<void> commit(sqlite::Transaction write);

  // The workflow in force: the stored 'focused' document, else the built-in template.
  Result<model::Workflow> active_workflow();

  // --- Maintenance.

  // Logs a problem on standard error and in the problems table, and wakes the subscribers. Never
  // fails: a problem that cannot be kept is reported on standard error only.
  void record_problem(std::string_view place, std::optional<std::uint16_t> status,
                      std::optional<std::string_view> code, std::string_view reason);

  // A WAL checkpoint: truncating (which fails while other connections keep the log busy) or
  // passive (which copies what it can and never reports busy).
  Result<void> checkpoint(bool truncate);

  // Rewrites the file and gives the WAL's space back; a failure is recorded as a problem.
  void compact();

  // --- The replica change log.

  Result<ReplicaState> replica_state();
  Result<std::int64_t> replica_revision();
  // Removes every change-log trigger and empties the log, for a bucket that mirrors another.
  Result<void> disable_replica_log();

  // --- Message storage.

  // Stores a pulled message in a write of its own: true when it is new, false when it replaced a
  // stored one, nothing when it was skipped because a provider delete of it is pending.
  Result<std::optional<bool>> upsert_pulled(NormalizedMessage message);

  // Stores the copy of a message just sent, in the thread of the message it answers, with the
  // outgoing attachments' bytes retained. Gives the stored message id.
  Result<std::string> materialize_sent(MailAccount account, const OutgoingMessage& outgoing,
                                       std::optional<provider::ProviderRef> provider_ref,
                                       std::string_view raw);

  // Removes the account's messages whose handle is one of `refs`; gives how many went.
  Result<std::size_t> remove_provider_messages(std::string_view account,
                                               std::span<const provider::ProviderRef> refs);

  // Replaces the account's folder list; a name given twice keeps its last role.
  Result<void> replace_folders(std::string_view account, std::span<const FolderEntry> folders);

  Result<std::optional<provider::SyncCursor>> sync_state(std::string_view account);
  Result<void> set_sync_state(std::string_view account, const provider::SyncCursor& cursor);

  // Applies a provider's seen or pinned flag to one message, unless it changed locally after
  // the revision `since` or a write-back of that flag is pending.
  Result<void> set_provider_seen(std::string_view message_id, bool seen, std::int64_t since);
  Result<void> set_provider_pinned(std::string_view message_id, bool pinned, std::int64_t since);
  // The same for the account's messages named by handle; unknown handles are ignored.
  Result<void> apply_provider_seen(std::string_view account, std::span<const ProviderFlag> flags,
                                   std::int64_t since);
  Result<void> apply_provider_pinned(std::string_view account, std::span<const ProviderFlag> flags,
                                     std::int64_t since);

  // Marks a message read; true when it was unread.
  Result<bool> mark_seen(std::string_view message_id);

  // One notice for each of the conversations that is unread in one of the views.
  Result<std::vector<Notice>> notices(std::span<const std::string> threads,
                                      std::span<const std::string> views);

  // --- Threads.

  // Merges the conversation `source` into `target`, both resolved first.
  Result<void> merge_thread(std::string_view source, std::string_view target);
  // The resolved conversation of a stored message.
  Result<std::string> resolved_thread_for_message(std::string_view message_id);
  Result<std::optional<std::string>> thread_name(std::string_view thread);
  Result<std::optional<std::string>> thread_note(std::string_view thread);
  Result<void> set_thread_name(std::string_view thread, std::string_view name);
  // Names the conversation when its name's version is still `base` (always without a base);
  // otherwise gives what stands there now and changes nothing.
  Result<std::optional<VersionConflict>> set_thread_name_if_version(
      std::string_view thread, std::string_view name, std::optional<std::string_view> base);
  Result<std::optional<VersionConflict>> set_note_if_version(std::string_view thread,
                                                             std::string_view text,
                                                             std::optional<std::string_view> base);
  // Sets the conversation's state from now on, or clears it without a state.
  Result<void> set_thread_state(std::string_view thread, std::optional<std::string_view> state,
                                std::optional<std::string_view> until,
                                std::optional<std::string_view> cancel);
  // The pins of a resolved conversation, by message id.
  Result<std::vector<PinEntry>> pins(std::string_view thread);
  // Whether SQLite reads the text as a date and time.
  Result<bool> valid_until(std::string_view until);
  // The conversations in which one of the messages arrived unread in one of the views.
  Result<std::vector<std::string>> fresh_threads(std::span<const std::string> message_ids,
                                                 std::span<const std::string> views);

  // --- Reading messages and conversations.

  Result<std::optional<MessageDetail>> message(std::string_view message_id);
  // The conversation's messages with their bodies, oldest first.
  Result<std::vector<ThreadMessage>> thread_messages(std::string_view thread);
  // The conversation's messages as list rows, newest first.
  Result<std::vector<model::ViewMessage>> messages_in_thread(std::string_view thread);
  // A message's attachments in part order.
  Result<std::vector<Attachment>> attachments_for(std::string_view message_id);
  // A message's tags, without placement tags and the pin.
  Result<std::vector<std::string>> tags_for(std::string_view message_id);
  // The same for many messages; messages without such tags are missing from the map.
  Result<std::unordered_map<std::string, std::vector<std::string>>> tags_of(
      std::span<const std::string> message_ids);
  // Every tag in use but placement tags.
  Result<std::vector<std::string>> distinct_tags();
  // List rows for the stored messages among the ids, in the order of their first mention.
  Result<std::vector<model::ViewMessage>> search_rows_for_ids(
      std::span<const std::string> message_ids);

  // --- Reading views.

  Result<std::vector<model::ViewMessage>> view_window(std::string_view view, model::ListOrder order,
                                                      std::string_view filter, std::uint32_t offset,
                                                      std::uint32_t limit);
  Result<std::int64_t> view_count(std::string_view view, std::string_view filter);
  Result<std::int64_t> view_unread(std::string_view view);
  Result<LatestDates> view_latest(std::string_view view);
  Result<std::map<std::string, ViewCounts>> all_view_counts(const model::Workflow& workflow);
  Result<std::vector<model::ViewMessage>> search_window(std::string_view text,
                                                        model::ListOrder order,
                                                        std::string_view filter,
                                                        std::uint32_t offset, std::uint32_t limit);
  Result<std::optional<std::int64_t>> search_count(std::string_view text, std::string_view filter);
  Result<std::vector<model::FileRow>> files_window(std::string_view text,
                                                   const std::optional<std::string>& kind,
                                                   std::uint32_t offset, std::uint32_t limit);
  Result<std::int64_t> files_count(std::string_view text, const std::optional<std::string>& kind);

  // --- Placement.

  // The received messages that match the condition (SQL over the messages row `m`, with "?"
  // parameters taking `params`), each with its place, in the order that `tail` gives.
  Result<std::vector<bucket::Placed>> placed(const model::Workflow& workflow,
                                             std::string_view condition,
                                             std::span<const std::string> params,
                                             std::string_view tail);
  // The place of each message's conversation; messages of conversations with no received
  // message are missing.
  Result<std::unordered_map<std::string, bucket::Placement>> conversation_placements(
      const model::Workflow& workflow, std::span<const std::string> message_ids);
  // Puts the conversation in the view as the user's placement.
  Result<void> move_thread_to_view(std::string_view thread, std::string_view view);

  // --- View definitions.

  // Stores a workflow document under its name.
  Result<void> set_workflow_document(std::string_view name, std::string_view document);
  // Stores the workflow without the removed views and forgets every reference to them.
  Result<void> remove_views(const model::Workflow& workflow, std::span<const std::string> names);
  // Stores the workflow and carries each rename into everything that names the old view.
  Result<void> rename_views(const model::Workflow& workflow,
                            std::span<const bucket::ViewRename> renames);

  // --- Storage usage and retention.

  Result<StorageUsage> storage_usage();
  // The bytes held by the columns of a table; both are fixed texts of the program.
  Result<std::int64_t> logical_bytes(std::string_view table,
                                     std::span<const std::string_view> columns);
  // Keeps the bodies again of those messages whose body was cleared.
  Result<void> retain_bodies(std::span<const RetainedBody> bodies);
  Result<StorageUsage> clear_retained_bodies();
  Result<StorageUsage> clear_retained_attachments();
  Result<void> retain_attachment(std::string_view message_id, std::string_view part_id,
                                 std::span<const std::byte> content);
  Result<std::optional<sqlite::Blob>> retained_attachment(std::string_view message_id,
                                                          std::string_view part_id);

  // --- Reset.

  // Empties the mail data and starts a new change-log history; configuration stays.
  Result<void> reset();

 private:
  Bucket(std::string path, sqlite::Connection db) : path_(std::move(path)), db_(std::move(db)) {}

  std::string path_;
  sqlite::Connection db_;
};

}  // namespace zarno::server
