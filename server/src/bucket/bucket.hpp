#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/src/list_order.hpp"
#include "model/src/list_rows.hpp"
#include "model/src/workflow.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/action/accepted.hpp"
#include "server/src/bucket/action/batch_records.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/action/provider_writes.hpp"
#include "server/src/bucket/assistant_undo.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/identities.hpp"
#include "server/src/bucket/idle_connections.hpp"
#include "server/src/bucket/mirror/records.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/records.hpp"
#include "server/src/bucket/replica/records.hpp"
#include "server/src/bucket/replica_error.hpp"
#include "server/src/bucket/replica_log.hpp"
#include "server/src/bucket/rules.hpp"
#include "server/src/bucket/screener.hpp"
#include "server/src/bucket/sender_routes.hpp"
#include "server/src/bucket/settings.hpp"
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

  static constexpr auto fields =
      json::fields(json::field("total", &ViewCounts::total),
                   json::field("unread", &ViewCounts::unread),
                   json::field("latest", &ViewCounts::latest)
                       .omit_empty()
                       .described("Its newest message's date, and its newest unread one's (Unix "
                                  "seconds): a device marks a view it has shown and dots it in "
                                  "the rail when mail comes in past that mark."),
                   json::field("latest_unread", &ViewCounts::latest_unread).omit_empty())
          .described("A view's unread conversations and its total, for the palette's tiles.");
};

// The newest date of a view's members, and of its unseen members.
struct LatestDates {
  std::optional<std::int64_t> latest;
  std::optional<std::int64_t> latest_unread;

  bool operator==(const LatestDates&) const = default;
};

// One page of a search and, for a search that is counted, the number of conversations it finds.
struct SearchPage {
  std::vector<model::ViewMessage> rows;
  std::optional<std::int64_t> total;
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
  static constexpr int kSchemaVersion = 20;

  // Opens the bucket file at `path`, creating it when it is missing and migrating a file of
  // versions 8 to 15; any other version is refused and the file left as it is. `key` is the
  // workspace's key for the file and is not kept.
  static Result<Bucket> open(std::string_view path, std::string_view key);

  // A bucket on an existing file for readers that never write: opened read-only, never created,
  // migrated or changed.
  static Result<Bucket> open_replica_reader(std::string_view path, std::string_view key);

  // Closing a bucket opened with `open` keeps its connection idle for the next open of the same
  // file (see idle_connections), unless it holds an open transaction.
  Bucket(Bucket&& other) noexcept;
  Bucket& operator=(Bucket&& other) noexcept;
  ~Bucket();

  // The canonical path of the bucket's file.
  const std::string& path() const { return path_; }

  // The bucket's connection, for the free functions that run inside a caller's transaction.
  sqlite::Connection& connection() { return db_; }

  // Begins a write: takes the write lock at once, so that what the write reads stays true until
  // it commits, after the writes of this file that this process began before it (see
  // sqlite::WriteQueue). The transaction rolls back unless handed to `commit`.
  Result<sqlite::Transaction> begin_write();

  // Brings the view membership up to date inside the write, commits it and wakes the bucket's
  // subscribers. On failure everything the write did is rolled back and nobody is woken.
  Result<void> commit(sqlite::Transaction write);

  // The workflow in force: the stored 'focused' document, else the built-in template.
  Result<model::Workflow> active_workflow();

  // Logs a problem on standard error and in the problems table, and wakes the subscribers. Never
  // fails: a problem that cannot be kept is reported on standard error only.
  void record_problem(std::string_view place, std::optional<std::uint16_t> status,
                      std::optional<std::string_view> code, std::string_view reason);

  // A WAL checkpoint: truncating (which fails while other connections keep the log busy) or
  // passive (which copies what it can and never reports busy).
  Result<void> checkpoint(bool truncate);

  // Rewrites the file and gives the WAL's space back; a failure is recorded as a problem.
  void compact();

  // The identity of the bucket's change log and its revision in decimal text.
  Result<ReplicaState> replica_state();
  // The change log's revision; callers take it before reading a provider's flags.
  Result<std::int64_t> replica_revision();
  // Removes every change-log trigger and empties the log, for a bucket that mirrors another.
  Result<void> disable_replica_log();

  // Stores a pulled message in a write of its own: true when it is new, false when it replaced a
  // stored one (or, with `replace` false, left it as it was), nothing when it was skipped because
  // a provider delete of it is pending.
  Result<std::optional<bool>> upsert_pulled(NormalizedMessage message, bool replace = true);
  // The body of it, inside the caller's open write.
  Result<std::optional<bool>> upsert_pulled_in(NormalizedMessage message, bool replace = true);

  // Stores the copy of a message just sent, in the thread of the message it answers, with the
  // outgoing attachments' bytes retained. Gives the stored message id. With `replace` false, a
  // copy already stored under that id is kept as it is, in the same write that looks for it. A
  // `sent_draft` named is the draft the message was sent from, deleted in the copy's write.
  Result<std::string> materialize_sent(MailAccount account, const OutgoingMessage& outgoing,
                                       std::optional<provider::ProviderRef> provider_ref,
                                       std::string_view raw, bool replace = true,
                                       std::string_view sent_draft = {});

  // Removes the account's messages whose handle is one of `refs`; gives how many went.
  Result<std::size_t> remove_provider_messages(std::string_view account,
                                               std::span<const provider::ProviderRef> refs);

  // Replaces the account's folder list; a name given twice keeps its last role.
  Result<void> replace_folders(std::string_view account, std::span<const FolderEntry> folders);

  // The account's provider sync cursor; a stored text that does not read fails.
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

  // Merges the conversation `source` into `target`, both resolved first.
  Result<void> merge_thread(std::string_view source, std::string_view target);
  // The resolved conversation of a stored message.
  Result<std::string> resolved_thread_for_message(std::string_view message_id);
  // The name and the note of the conversation an identifier resolves to.
  Result<std::optional<std::string>> thread_name(std::string_view thread);
  Result<std::optional<std::string>> thread_note(std::string_view thread);
  // Names the conversation, whatever its name was.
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

  // One message in full; nothing when no message has the id.
  Result<std::optional<MessageDetail>> message(std::string_view message_id);
  // Whether a message has the id, without reading it.
  Result<bool> holds_message(std::string_view message_id);
  // Whether the message is marked read here.
  Result<bool> is_seen(std::string_view message_id);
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

  // One page of the view's conversations, narrowed by a filter query when it is not blank, and
  // the counts beside it. A view without stored counts counts 0.
  Result<std::vector<model::ViewMessage>> view_window(std::string_view view, model::ListOrder order,
                                                      std::string_view filter, std::uint32_t offset,
                                                      std::uint32_t limit);
  Result<std::int64_t> view_count(std::string_view view, std::string_view filter);
  Result<std::int64_t> view_unread(std::string_view view);
  Result<LatestDates> view_latest(std::string_view view);
  // The counts of every materialised view of the workflow, by name.
  Result<std::map<std::string, ViewCounts>> all_view_counts(const model::Workflow& workflow);
  // One page of the conversations that match a search, with their number, from one reading of
  // the hits; a blank search gives none, and a search that cannot be counted gives no count.
  Result<SearchPage> search_window(std::string_view text, model::ListOrder order,
                                   std::string_view filter, std::uint32_t offset,
                                   std::uint32_t limit);
  Result<std::optional<std::int64_t>> search_count(std::string_view text, std::string_view filter);
  // One page of the attachments of the files view that match the text and the kind.
  Result<std::vector<model::FileRow>> files_window(std::string_view text,
                                                   const std::optional<std::string>& kind,
                                                   std::uint32_t offset, std::uint32_t limit);
  Result<std::int64_t> files_count(std::string_view text, const std::optional<std::string>& kind);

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

  // Stores a workflow document under its name.
  Result<void> set_workflow_document(std::string_view name, std::string_view document);
  // Stores the workflow without the removed views and forgets every reference to them.
  Result<void> remove_views(const model::Workflow& workflow, std::span<const std::string> names);
  // Stores the workflow and carries each rename into everything that names the old view.
  Result<void> rename_views(const model::Workflow& workflow,
                            std::span<const bucket::ViewRename> renames);

  // The bytes held as metadata, bodies and attachment contents, measured table by table.
  Result<StorageUsage> storage_usage();
  // The bytes held by the columns of a table; both are fixed texts of the program.
  Result<std::int64_t> logical_bytes(std::string_view table,
                                     std::span<const std::string_view> columns);
  // Keeps the bodies again of those messages whose body was cleared.
  Result<void> retain_bodies(std::span<const RetainedBody> bodies);
  // Drops every body, or every attachment content, compacts the file and measures it again.
  Result<StorageUsage> clear_retained_bodies();
  Result<StorageUsage> clear_retained_attachments();
  // Keeps the bytes of one attachment; an unknown attachment is left alone.
  Result<void> retain_attachment(std::string_view message_id, std::string_view part_id,
                                 std::span<const std::byte> content);
  // The kept bytes of an attachment, if any.
  Result<std::optional<sqlite::Blob>> retained_attachment(std::string_view message_id,
                                                          std::string_view part_id);

  // Empties the mail data and starts a new change-log history; configuration stays.
  Result<void> reset();

  // The account of that name, or nothing. Passwords are stored sealed (see password_vault.hpp)
  // and leave the store only inside an AccountRecord.
  Result<std::optional<AccountRecord>> get_account(std::string_view name);
  // Every account, by the bytes of its name.
  Result<std::vector<AccountRecord>> list_accounts();
  // Inserts the account or replaces every field of the stored one, the password included; an
  // account without identities gets its own address as its default identity.
  Result<void> upsert_account(const AccountRecord& account);
  // Renames the account and moves its identities, messages, folders, cursor, write-backs and
  // account tags to the new name. False when no account has the old name; for equal names,
  // whether the account exists.
  Result<bool> rename_account(std::string_view old_name, std::string_view new_name);
  // Deletes the account with its identities and data, without compacting the file; false when
  // there is no such account.
  Result<bool> delete_account_without_compact(std::string_view name);
  // Blanks every stored password, for a copy that mirrors a hosted workspace.
  Result<void> clear_account_passwords();

  // The sending identity with that id, or nothing. An account keeps exactly one default
  // identity through the calls below.
  Result<std::optional<IdentityRecord>> get_identity(std::string_view id);
  // Every identity, by account name and then id.
  Result<std::vector<IdentityRecord>> list_identities();
  // A new identity of the account; the account's first one is its default whatever is asked,
  // and a new default takes the default from the others.
  Result<IdentityRecord> create_identity(std::string_view account,
                                         std::optional<std::string_view> name,
                                         std::string_view email, bool is_default,
                                         std::optional<std::string_view> signature);
  // Writes the name, address, default and signature of the stored identity with that id (its
  // account never changes); false when there is none.
  Result<bool> update_identity(const IdentityRecord& identity);
  // Deletes an identity unless it is its account's last; a deleted default passes to the
  // account's identity with the lowest id.
  Result<IdentityDeletion> delete_identity(std::string_view id);

  // The stored preference object ({} when none is stored), without a start space.
  Result<bucket::Settings> settings();
  // Replaces the whole preference object.
  Result<void> set_settings(const json::Value& prefs);
  // Registers a push token, or gives a known one the platform.
  Result<void> add_push_device(std::string_view token, std::string_view platform);
  // Forgets a push token; an unknown one is no error.
  Result<void> remove_push_device(std::string_view token);

  // The next state of a draft from a save request, written nowhere: created_at stays that of the
  // stored draft (now for a new one), updated_at is now, sizes come from the decoded contents,
  // and an input without content keeps the stored one. Fails on a repeated attachment id, on
  // content that is not Base64 and on an input without content that the draft lacks.
  Result<bucket::DraftSnapshot> draft_update(
      std::string_view id, std::string_view from, std::string_view to, std::string_view subject,
      std::string_view body_html, std::optional<std::string_view> body_text,
      std::optional<std::string_view> reply_to,
      std::span<const bucket::DraftAttachmentInput> attachments, std::string_view cc,
      std::string_view bcc);
  // Stores the snapshot in a write of its own (see bucket::write_draft).
  Result<void> save_draft(const bucket::DraftSnapshot& snapshot);
  // The draft with its attachments, or nothing.
  Result<std::optional<bucket::Draft>> draft(std::string_view id);
  // Every draft, most recently updated first, equal times by id.
  Result<std::vector<bucket::Draft>> drafts();
  // Deletes the draft with its attachments; false when there was none.
  Result<bool> delete_draft(std::string_view id);
  // The draft with its contents, read as one state (see bucket::draft_snapshot).
  Result<std::optional<bucket::DraftSnapshot>> draft_snapshot(std::string_view id);
  // One attachment's content and version, or nothing while it has none.
  Result<std::optional<bucket::DraftAttachmentContent>> draft_attachment_content(
      std::string_view draft_id, std::string_view id);
  // The attachments still without content, by draft id and then position.
  Result<std::vector<bucket::MissingDraftAttachment>> missing_draft_attachments();
  // Stores a fetched content, provided the attachment still has that version and the decoded
  // content its size; otherwise fails with "draft attachment changed during hydration".
  Result<void> retain_draft_attachment(std::string_view draft_id, std::string_view id,
                                       std::string_view content_version, std::string_view content);
  // A new Message-ID for sending: 32 random lower-case hexadecimal digits and "@zarno".
  Result<std::string> outgoing_message_id();

  // Every rule in list order: position, then insertion. Positions stay dense from 0; evaluating
  // rules is rule_evaluation.hpp.
  Result<std::vector<bucket::Rule>> rules();
  // A new rule at the end of the list, with a new id. Nothing is evaluated.
  Result<bucket::Rule> create_rule(std::string_view name, std::string_view q,
                                   std::vector<bucket::RuleAction> actions, bool enabled);
  // Replaces the rule and moves it to `position` (bounded to the list; kept when none), shifting
  // the rules between. Its landings are withdrawn when its condition or actions change or it is
  // switched off. Nothing when no rule has the id.
  Result<std::optional<bucket::Rule>> replace_rule(std::string_view id,
                                                   std::optional<std::int64_t> position,
                                                   std::string_view name, std::string_view q,
                                                   std::vector<bucket::RuleAction> actions,
                                                   bool enabled);
  // Deletes the rule with its landings and closes the gap; false when there is none.
  Result<bool> delete_rule(std::string_view id);
  // Switches the rule; switching it off withdraws its landings. False when there is none.
  Result<bool> set_rule_enabled(std::string_view id, bool enabled);

  // Stores "in" or "out" with its side effects (see bucket::set_sender_verdict); pending is
  // refused.
  Result<void> set_verdict(std::string_view sender, model::Verdict verdict);
  // Makes the sender pending again, dropping its route and the user's placements.
  Result<void> clear_verdict(std::string_view sender);
  // The screener's verdict on the sender: pending while it has no row.
  Result<model::Verdict> sender_verdict(std::string_view sender);
  // The senders with mail in Requests that matches the query, newest first, one page of them.
  Result<RequestSenderPage> request_senders(std::string_view q, std::uint32_t offset,
                                            std::uint32_t limit);

  // Routes the sender to a routable view, so that all its mail goes there, approving a pending
  // sender in the same write; a screened-out sender is refused.
  Result<RouteOutcome> route_sender(std::string_view sender, std::string_view view, bool routable);
  // The view the sender is routed to, or nothing.
  Result<std::optional<std::string>> sender_route(std::string_view sender);
  // Routes the sender without looking at its verdict.
  Result<void> set_route(std::string_view sender, std::string_view view);

  // Undoes an assistant's change to a sender: puts back its verdict, route and the recorded
  // placements of its mail, over whatever stands now.
  Result<void> restore_assistant_sender(std::string_view sender,
                                        const bucket::assistant_undo::SenderDecision& decision);
  // Undoes an assistant's change to a conversation: puts back its state row (none removes it) and,
  // given a landing list, makes the recorded tags the only user placements of the messages stored
  // in that conversation.
  Result<void> restore_assistant_thread(
      std::string_view thread, const std::optional<bucket::assistant_undo::HeldState>& held,
      std::optional<std::span<const bucket::assistant_undo::Landing>> landings);

  // The offline action queue. Each target shows its base with all of its queued actions applied in
  // queue order; every operation that removes an action or changes its effect restores the target
  // and applies the remaining actions again in the same transaction. Every write takes the write
  // lock at once.

  // The commit step of every queue write: the replica revision rises by one, then `commit`.
  Result<void> commit_action(sqlite::Transaction write);
  // Stores the gesture on the target with the target's base, applies it and commits; gives the
  // new action's id.
  Result<std::string> enqueue_action(std::string_view target, const action::ActionIntent& intent);
  // The same for several gestures in one write; one failure stores none of them.
  Result<std::vector<std::string>> enqueue_actions(
      std::span<const std::pair<std::string, action::ActionIntent>> items);
  // The body of both, inside the caller's open write.
  Result<std::string> enqueue_action_in(std::string_view target,
                                        const action::ActionIntent& intent);

  // Every queued action but draft saves and deletes, in queue order.
  Result<std::vector<action::QueuedAction>> actions();
  // The queued actions that are the oldest of their targets, in queue order.
  Result<std::vector<action::QueuedAction>> replayable_actions();
  // Moves a queued send to 'delivering'; true for the one call that did.
  Result<bool> claim_send(std::string_view id);
  Result<void> release_send(std::string_view id);
  Result<void> requeue_delivering_sends();
  Result<void> requeue_blocked_actions();
  // Queues a blocked action again; true when it was blocked.
  Result<bool> retry_action(std::string_view id);
  // Takes the effect of each action into its target's base and removes it; gives how many were
  // found. A failure completes none.
  Result<std::size_t> complete_actions(std::span<const std::string> ids);
  Result<bool> complete_action(std::string_view id);
  // Records the hosted server's refusal; a 409 note or rename conflict also takes the server's
  // value into the base unless the local mirror holds a newer one. True for a conflict that the
  // action can be queued again on without overwriting anyone's text: the server still holds the
  // value the action replaced, or already the action's own.
  Result<bool> block_action(std::string_view id, std::uint16_t status,
                            std::span<const std::byte> body);
  // Settles a blocked note or rename conflict: "local" queues it again against the server's
  // version, "provider" discards it. False when there is no such action.
  Result<bool> resolve_action(std::string_view id, std::string_view choice);
  // Removes the action and undoes its effect; false when there is no such action.
  Result<bool> discard_action(std::string_view id);
  // Discards a queued state change whose time has passed or whose cancelling reply came.
  Result<bool> drop_cancelled_action(const action::QueuedAction& queued);
  // Turns a queued or blocked send back into a draft save: none when there is no such send,
  // false while it is being delivered, true when it was turned back.
  Result<std::optional<bool>> cancel_send(std::string_view id);

  // The targets with queued actions that a mirror page touches, as (target, base of the
  // oldest action) in queue order; all of them when `all`. `page` gives the page's rows as a
  // JSON array and is called only when the queue is not empty. Inside the mirror's write.
  Result<std::vector<std::pair<std::string, std::string>>> pending_targets_for(
      const std::function<std::string()>& page, bool all);
  // Puts each target back to its base before the page's rows are written.
  Result<void> restore_pending_for(std::span<const std::pair<std::string, std::string>> pending);
  // Takes each target's new state as its base, then applies its actions again.
  Result<void> rebase_pending_for(std::span<const std::pair<std::string, std::string>> pending);
  // The mirrored revision of the record as decimal text, "0" when it is not mirrored.
  Result<std::string> mirror_version(std::string_view collection, std::string_view key);
  // The messages of a thread target's conversation (resolved through merges), by id; none for
  // other targets.
  Result<std::vector<std::string>> action_message_ids(std::string_view target);

  // Keeps the response to an idempotent request with the request's fingerprint, and ends the
  // pending send of the key and request, in one write of its own that skips the commit step; the
  // first response stored for a key and request wins.
  Result<void> accept_action(std::string_view key, std::string_view request, std::uint16_t status,
                             std::optional<std::string_view> content_type,
                             std::span<const std::byte> body,
                             std::optional<std::string_view> fingerprint = std::nullopt);
  // The response kept for the key and request, if any.
  Result<std::optional<bucket::AcceptedResponse>> accepted_action(std::string_view key,
                                                                  std::string_view request);
  // Records a send about to leave, with the draft as it is sent when there is one, in one write:
  // from its commit on, a repeat of the request finds the send pending.
  Result<void> hold_send(const bucket::PendingSend& pending, const bucket::DraftSnapshot* draft);
  // The pending send of the key and request, if any.
  Result<std::optional<bucket::PendingSend>> pending_send(std::string_view key,
                                                          std::string_view request);
  // Forgets the pending send of the key and request: its provider refused it, so nothing left.
  Result<void> drop_pending_send(std::string_view key, std::string_view request);

  // Where the message stands at its provider, for writing back to it; none without a message
  // or a handle.
  Result<std::optional<bucket::WritebackTarget>> writeback_target(std::string_view message_id);
  // Applies a provider-confirmed change to the local tables, inside the caller's write.
  Result<void> confirm_write(std::string_view message_id,
                             const provider::WriteBackConfirmation& confirmation);
  // The same in a write of its own, for a change kept only locally.
  Result<void> apply_write_back(std::string_view message_id,
                                const provider::WriteBackConfirmation& confirmation);
  // Queues the writes for the providers in one write, applying each locally (see
  // bucket::queue_hosted_write).
  Result<void> queue_hosted_write_backs(
      std::span<const std::pair<std::string, provider::WriteAction>> writes);
  Result<void> queue_hosted_write_back(std::string_view message_id,
                                       const provider::WriteAction& action);
  // Every pending write in queue order; a row that does not read fails the whole list.
  Result<std::vector<bucket::PendingProviderWrite>> pending_provider_writes();
  // Deletes the written writes and applies their confirmations, then deletes the given-up ones.
  Result<void> settle_provider_writes(std::span<const bucket::SettledWrite> confirmations,
                                      std::span<const std::int64_t> given_up);

  // The sender, draft or conversation the verb works on, or the target's failure.
  Result<std::variant<std::string, action::BatchFailure>> batch_target(
      const action::BatchAction& verb, std::string_view target);
  // Applies a batch gesture of a copy without a hosted workspace to every target in one write;
  // failing targets are reported and skipped.
  Result<action::HostedBatch> hosted_batch(const action::BatchRequest& request);

  // The replica's read side (replica/). Each call is one read transaction, so what it gives
  // belongs to one state of the bucket; failures are replica errors with their codes.

  // The replica's identity, revision and live rows per collection.
  bucket::replica::ReplicaResult<bucket::replica::ReplicaOverview> replica_overview();
  // Up to `limit` (1 to 500) live rows of the named collection after the snapshot cursor.
  bucket::replica::ReplicaResult<bucket::replica::ReplicaSnapshot> replica_snapshot(
      std::string_view collection, std::optional<std::string_view> after, std::size_t limit);
  // Up to `limit` (1 to 500) change-log entries of the epoch after the revision `after`, up to
  // `through` (the current revision when absent), with the parent rows they need.
  bucket::replica::ReplicaResult<bucket::replica::ReplicaChanges> replica_changes(
      std::string_view epoch, std::string_view after, std::optional<std::string_view> through,
      std::size_t limit);
  // The bodies of up to 50 messages at the versions asked for, in request order.
  bucket::replica::ReplicaResult<bucket::replica::ReplicaBodies> replica_bodies(
      std::string_view epoch, std::span<const bucket::replica::ReplicaBodyRequest> requests);

  // The mirror of a hosted replica (mirror/): its bookkeeping and the application of pages.
  // Each write is one transaction that takes the write lock at once and wakes the subscribers.

  // Whether this bucket mirrors a hosted replica.
  Result<bool> is_mirror();
  // Opens a pass: records the hosted replica on the first one, else checks that it is still the
  // one mirrored and no older than the copy; keeps its counts and turns the local log off.
  Result<bucket::mirror::StoredMirror> start_mirror(
      const bucket::replica::ReplicaOverview& overview);
  // Marks the copy caught up when it has reached the overview's revision; else changes nothing.
  Result<void> finish_mirror(const bucket::replica::ReplicaOverview& overview);
  // Marks the copy behind the hosted replica.
  Result<void> mark_mirror_behind();
  // How far the copy has come; nothing when the bucket is no mirror.
  Result<std::optional<bucket::mirror::MirrorProgress>> mirror_progress();
  // Writes one page of hosted rows of the epoch, newer than what the copy holds, and moves the
  // copy's position as the kind says; all of it or nothing.
  Result<void> apply_mirror_page(std::string_view epoch,
                                 std::span<const bucket::replica::ReplicaChange> rows,
                                 const bucket::mirror::MirrorPageKind& kind);

 private:
  Bucket(std::string path, sqlite::Connection db,
         std::optional<bucket::FileIdentity> identity = std::nullopt)
      : path_(std::move(path)), db_(std::move(db)), identity_(std::move(identity)) {}
  void keep_connection();

  std::string path_;
  sqlite::Connection db_;
  // Set when the connection may be kept for a later open.
  std::optional<bucket::FileIdentity> identity_;
};

}  // namespace zarno::server
