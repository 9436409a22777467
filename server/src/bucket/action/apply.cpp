/*
 * Replays stored gestures onto the local tables. apply parses the target text and passes the
 * intent to the thread, sender or draft function according to the target's kind, and each of these
 * fails on an intent it has no branch for. apply_target loads the rows of one target and sends
 * them through apply in sequence order, so that a later gesture lands on top of an earlier one.
 * The two functions at the end only read.
 */
#include "server/src/bucket/action/apply.hpp"

#include <format>
#include <string>

#include "server/src/bucket/action/target.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/screener.hpp"
#include "server/src/bucket/sender_routes.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server::action {
namespace {

// Pasted into other statements as a subquery, so ?1 has to be the thread in each statement built
// on it.
constexpr std::string_view kThreadMessages = "SELECT message_id FROM messages WHERE thread = ?1";

// The condition becomes part of the SQL text, so it must be fixed text and not a value from a
// gesture. A condition with OR needs its own parentheses: AND binds tighter, and without them the
// part after OR would delete tags from messages of other threads.
std::string in_thread(std::string_view condition) {
  return std::format("DELETE FROM tags WHERE message_id IN ({}) AND {}", kThreadMessages,
                     condition);
}

Result<void> apply_to_thread(sqlite::Connection& db, std::string_view thread,
                             const StoredAction& action) {
  using namespace intent;
  // The branches are chosen by type at compile time, but the last else is a failure at run time: a
  // new intent without a branch here still compiles and then fails when it is applied.
  return std::visit(
      [&]<class I>(const I& gesture) -> Result<void> {
        if constexpr (std::is_same_v<I, Read>) {
          // IGNORE passes over messages already seen, which lets the same gesture be applied
          // repeatedly.
          TRY(db.run(std::format("INSERT OR IGNORE INTO seen(message_id) {}", kThreadMessages),
                     thread));
        } else if constexpr (std::is_same_v<I, Unread>) {
          TRY(db.run(std::format("DELETE FROM seen WHERE message_id IN ({})", kThreadMessages),
                     thread));
        } else if constexpr (std::is_same_v<I, Pin>) {
          // Pins just the message named in the gesture, and nothing if that message is not in the
          // resolved thread. Unpin below clears the tag from the whole thread.
          TRY(
              db.run("INSERT OR IGNORE INTO tags(message_id, tag, source) SELECT message_id, "
                     "'is:pinned', 'user' FROM messages WHERE message_id = ?1 AND thread = ?2",
                     gesture.message_id, thread));
        } else if constexpr (std::is_same_v<I, Unpin>) {
          TRY(db.run(in_thread("tag = 'is:pinned'"), thread));
        } else if constexpr (std::is_same_v<I, Archive>) {
          // Folder tags and other roles stay. The old archive tag is deleted along with the inbox
          // tag, so the insert that follows writes a new row for each message.
          TRY(db.run(in_thread("(tag = 'role:inbox' OR tag = 'role:archive')"), thread));
          TRY(db.run(
              "INSERT OR IGNORE INTO tags(message_id, tag) SELECT message_id, 'role:archive' "
              "FROM messages WHERE thread = ?1",
              thread));
        } else if constexpr (std::is_same_v<I, Move>) {
          // Clears every folder and role first, so that a message has one place afterwards: with
          // 'role:inbox' and 'folder:A' before a move to B, it ends with 'folder:B' alone. Tags
          // such as 'is:pinned' match neither pattern and survive.
          TRY(db.run(in_thread("(tag GLOB 'folder:*' OR tag GLOB 'role:*')"), thread));
          TRY(
              db.run("INSERT OR IGNORE INTO tags(message_id, tag) SELECT message_id, ?2 "
                     "FROM messages WHERE thread = ?1",
                     thread, "folder:" + gesture.folder));
        } else if constexpr (std::is_same_v<I, PutInView>) {
          TRY(bucket::put_thread_in_view(db, thread, gesture.view, true));
        } else if constexpr (std::is_same_v<I, intent::Trash>) {
          TRY(db.run(in_thread("(tag GLOB 'folder:*' OR tag GLOB 'role:*')"), thread));
          TRY(
              db.run("INSERT OR IGNORE INTO tags(message_id, tag) SELECT message_id, 'role:trash' "
                     "FROM messages WHERE thread = ?1",
                     thread));
        } else if constexpr (std::is_same_v<I, State>) {
          // Passes the stored time of the gesture, so a replay hands over the same time as the
          // first application did.
          TRY(bucket::set_thread_state(db, thread, gesture.state, gesture.until, gesture.cancel,
                                       action.gesture_at));
        } else if constexpr (std::is_same_v<I, Note>) {
          // The thread's existing row is updated in place, so of several queued notes the last in
          // sequence order is the one that remains.
          TRY(
              db.run("INSERT INTO note(thread, text) VALUES (?1, ?2) "
                     "ON CONFLICT(thread) DO UPDATE SET text=excluded.text",
                     thread, gesture.text));
        } else if constexpr (std::is_same_v<I, Rename>) {
          TRY(
              db.run("INSERT INTO thread_name(thread, name) VALUES (?1, ?2) "
                     "ON CONFLICT(thread) DO UPDATE SET name=excluded.name",
                     thread, gesture.name));
        } else {
          return fail("sender action has thread target");
        }
        return {};
      },
      action.intent.value);
}

Result<void> apply_to_sender(sqlite::Connection& db, std::string_view sender,
                             const ActionIntent& intent) {
  if (const auto* screen = std::get_if<intent::Screen>(&intent.value)) {
    const auto& verdict = screen->verdict;
    // The verdict comes from a stored intent, so it is checked against the three known words
    // before it reaches the sender's record.
    if (verdict != "in" && verdict != "out" && verdict != "pending") {
      return fail(std::format("invalid queued verdict {}", quoted(verdict)));
    }
    return bucket::set_sender_verdict(db, sender, verdict);
  }
  if (const auto* route = std::get_if<intent::Route>(&intent.value)) {
    return bucket::route_approving(db, sender, route->view);
  }
  return fail("non-sender action has sender target");
}

Result<void> apply_to_draft(sqlite::Connection& db, std::string_view id,
                            const ActionIntent& intent) {
  // Writes the draft carried by the intent; the id from the target is not used in this branch.
  if (const auto* save = std::get_if<intent::SaveDraft>(&intent.value)) {
    return bucket::write_draft(db, save->draft);
  }
  // A queued send removes the draft just as a deletion does. Getting the draft back is left to
  // restoring the target's base.
  if (std::holds_alternative<intent::DeleteDraft>(intent.value) ||
      std::holds_alternative<intent::Send>(intent.value)) {
    TRY(db.run("DELETE FROM drafts WHERE id = ?1", id));
    return {};
  }
  return fail("non-draft action has draft target");
}

}  // namespace

Result<void> apply(sqlite::Connection& db, const StoredAction& action) {
  // A target that does not parse is a success without effect, so it does not stop a replay.
  const auto parsed = parse_target(action.target);
  if (!parsed) return {};
  switch (parsed->kind) {
    case TargetKind::thread:
      // A conversation merged away since the gesture lives on in the one it joined.
      return apply_to_thread(db, TRY(bucket::resolve_thread(db, parsed->key)), action);
    case TargetKind::sender: return apply_to_sender(db, parsed->key, action.intent);
    case TargetKind::draft: return apply_to_draft(db, parsed->key, action.intent);
  }
  return {};
}

Result<void> apply_target(sqlite::Connection& db, std::string_view target) {
  std::vector<StoredAction> actions;
  // The rows are collected before the first one is applied, so an intent that cannot be read fails
  // the call before any change is made.
  for (auto& [row_target, status, gesture_at, intent, base] :
       TRY((db.query<std::string, std::string, std::string, std::string, std::string>(
           "SELECT target, status, gesture_at, intent, base FROM actions WHERE target = ?1 "
           "ORDER BY sequence",
           target)))) {
    actions.push_back({std::move(row_target), std::move(status), std::move(gesture_at),
                       std::nullopt, TRY(read_intent_column(intent)), std::move(base)});
  }
  for (const auto& action : actions) TRY(apply(db, action));
  return {};
}

Result<std::vector<std::pair<std::string, std::string>>> pending_targets(sqlite::Connection& db) {
  std::vector<std::pair<std::string, std::string>> pending;
  // With sequences 3 and 7 on one target and 5 on another, this gives the rows 3 and 5. The oldest
  // row is the one whose base precedes the target's remaining gestures.
  for (auto& [target, base] : TRY((db.query<std::string, std::string>(
           "SELECT target, base FROM actions WHERE sequence IN "
           "(SELECT MIN(sequence) FROM actions GROUP BY target) ORDER BY sequence")))) {
    pending.emplace_back(std::move(target), std::move(base));
  }
  return pending;
}

Result<std::optional<std::int64_t>> mirror_revision(sqlite::Connection& db,
                                                    std::string_view collection,
                                                    std::string_view key) {
  // Keys are stored as JSON arrays, so the plain key t1 has to be compared as ["t1"].
  return db.optional<std::int64_t>(
      "SELECT revision FROM mirror_records WHERE collection = ?1 AND key = json_array(?2)",
      collection, key);
}

}  // namespace zarno::server::action
