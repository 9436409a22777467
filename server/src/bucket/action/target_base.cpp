/*
 * Turns the current state of a thread, sender or draft into JSON text, and later writes such a
 * text back over the tables. Both directions split the target with parse_target and hand its key
 * to the code for that kind. A thread id is resolved through merges each time, so a base taken
 * before a merge is restored onto the conversation the id now leads to. Restoring deletes rows
 * before inserting the old ones, so it relies on the caller's transaction to hide or undo a
 * half-finished state.
 */
#include "server/src/bucket/action/target_base.hpp"

#include <format>

#include "server/src/bucket/action/target.hpp"
#include "server/src/bucket/screener.hpp"
#include "server/src/bucket/sender_routes.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server::action {
namespace {

// A TextPair is a vector, so its type admits any length, while the restore functions index [0] and
// [1] without looking. This check makes that valid: a one-element pair fails with "invalid length
// 1, expected a pair of strings". A null list passes, as it means not captured.
Result<void> check_pairs(const std::optional<std::vector<TextPair>>& pairs) {
  if (!pairs) return {};
  for (const auto& pair : *pairs) {
    if (pair.size() != 2) {
      return fail(json::Fault::shape,
                  std::format("invalid length {}, expected a pair of strings", pair.size()));
    }
  }
  return {};
}

// The SQL must select two text columns and take the key as its only parameter; the list keeps the
// order of the query.
Result<std::vector<TextPair>> pairs(sqlite::Connection& db, std::string_view sql,
                                    std::string_view key) {
  std::vector<TextPair> list;
  for (auto& [first, second] : TRY((db.query<std::string, std::string>(sql, key)))) {
    list.push_back({std::move(first), std::move(second)});
  }
  return list;
}

// Everything is read under the resolved thread, not the id passed in, which may name a
// conversation merged into another.
Result<base::Thread> thread_snapshot(sqlite::Connection& db, std::string_view id) {
  const auto thread = TRY(bucket::resolve_thread(db, id));
  base::Thread snapshot;
  for (auto& message_id : TRY(bucket::thread_message_ids(db, thread))) {
    MessageBase message;
    message.seen =
        TRY(db.one<bool>("SELECT EXISTS (SELECT 1 FROM seen WHERE message_id = ?1)", message_id));
    message.placement =
        TRY(db.query<std::string>("SELECT tag FROM tags WHERE message_id = ?1 "
                                  "AND (tag GLOB 'folder:*' OR tag GLOB 'role:*') ORDER BY tag",
                                  message_id));
    // A landing tag from another source is not part of the base, and restore_thread leaves it in
    // place.
    message.landing =
        TRY(db.query<std::string>("SELECT tag FROM tags WHERE message_id = ?1 "
                                  "AND source = 'user' AND tag GLOB 'landing:*' ORDER BY tag",
                                  message_id));
    // Moved only now, because the queries above still bind the id.
    message.id = std::move(message_id);
    snapshot.messages.push_back(std::move(message));
  }
  if (auto state = TRY((db.optional<std::string, std::optional<std::string>,
                                    std::optional<std::string>, std::string>(
          "SELECT state, until, cancel, set_at FROM thread_state WHERE thread = ?1", thread)))) {
    auto& [name, until, cancel, set_at] = *state;
    snapshot.state =
        StateBase{std::move(name), std::move(until), std::move(cancel), std::move(set_at)};
  }
  snapshot.note = TRY(db.optional<std::string>("SELECT text FROM note WHERE thread = ?1", thread));
  snapshot.name =
      TRY(db.optional<std::string>("SELECT name FROM thread_name WHERE thread = ?1", thread));
  std::vector<TextPair> pins;
  for (auto& pin : TRY(bucket::thread_pins(db, thread))) {
    pins.push_back({std::move(pin.message_id), std::move(pin.source)});
  }
  // Set even when there are no pins: restoring an empty list clears the pins of the listed
  // messages, while a null one would leave them alone.
  snapshot.pins = std::move(pins);
  return snapshot;
}

Result<base::Sender> sender_snapshot(sqlite::Connection& db, std::string_view sender) {
  base::Sender snapshot;
  snapshot.verdict =
      TRY(db.optional<std::string>("SELECT verdict FROM screener WHERE sender = ?1", sender));
  snapshot.route =
      TRY(db.optional<std::string>("SELECT view FROM route WHERE sender = ?1", sender));
  // The condition is the one restore_sender deletes by, so the tags captured here are chosen just
  // as the tags cleared there.
  snapshot.landing =
      TRY(pairs(db,
                std::format("SELECT message_id, tag FROM tags WHERE {} ORDER BY message_id, tag",
                            bucket::kSenderUserLandings),
                sender));
  return snapshot;
}

// A rule may have landed the message in the same view since; the tag is the user's again.
Result<void> put_user_landing(sqlite::Connection& db, std::string_view message_id,
                              std::string_view tag) {
  TRY(
      db.run("INSERT INTO tags(message_id, tag, source) VALUES (?1, ?2, 'user') "
             "ON CONFLICT(message_id, tag) DO UPDATE SET source = 'user'",
             message_id, tag));
  return {};
}

Result<bool> message_exists(sqlite::Connection& db, std::string_view message_id) {
  return db.one<bool>("SELECT EXISTS (SELECT 1 FROM messages WHERE message_id = ?1)", message_id);
}

// Only the messages that the base lists are rewritten: messages that joined the thread later
// keep their marks, and messages deleted since are skipped.
Result<void> restore_thread(sqlite::Connection& db, std::string_view id,
                            const base::Thread& snapshot) {
  const auto thread = TRY(bucket::resolve_thread(db, id));
  for (const auto& message : snapshot.messages) {
    if (!TRY(message_exists(db, message.id))) continue;
    // The old marks go first, since the inserts below only add. If the base holds "folder:A" and
    // the message now has "folder:B", skipping the deletes would leave it in both.
    TRY(db.run("DELETE FROM seen WHERE message_id = ?1", message.id));
    TRY(db.run(
        "DELETE FROM tags WHERE message_id = ?1 AND (tag GLOB 'folder:*' OR tag GLOB 'role:*')",
        message.id));
    TRY(db.run(
        "DELETE FROM tags WHERE message_id = ?1 AND source = 'user' AND tag GLOB 'landing:*'",
        message.id));
    if (message.seen) {
      TRY(db.run("INSERT OR IGNORE INTO seen(message_id) VALUES (?1)", message.id));
    }
    for (const auto& tag : message.placement) {
      TRY(db.run("INSERT OR IGNORE INTO tags(message_id, tag) VALUES (?1, ?2)", message.id, tag));
    }
    // The delete above spares landing tags of other sources, so the same tag may still be there,
    // and a plain insert would conflict with it.
    for (const auto& tag : message.landing) {
      TRY(put_user_landing(db, message.id, tag));
    }
  }
  // State, note and name are each deleted whether or not the base has one: a null means there was
  // no row, so one added since must disappear.
  TRY(db.run("DELETE FROM thread_state WHERE thread = ?1", thread));
  if (const auto& state = snapshot.state) {
    TRY(
        db.run("INSERT INTO thread_state(thread, state, until, cancel, set_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5)",
               thread, state->state, state->until, state->cancel, state->set_at));
  }
  TRY(db.run("DELETE FROM note WHERE thread = ?1", thread));
  if (snapshot.note) {
    TRY(db.run("INSERT INTO note(thread, text) VALUES (?1, ?2)", thread, *snapshot.note));
  }
  TRY(db.run("DELETE FROM thread_name WHERE thread = ?1", thread));
  if (snapshot.name) {
    TRY(db.run("INSERT INTO thread_name(thread, name) VALUES (?1, ?2)", thread, *snapshot.name));
  }
  if (!snapshot.pins) return {};
  // All listed messages lose their pin before any is put back, so a pin added since the snapshot
  // does not survive.
  for (const auto& message : snapshot.messages) {
    TRY(db.run("DELETE FROM tags WHERE message_id = ?1 AND tag = 'is:pinned'", message.id));
  }
  for (const auto& pin : *snapshot.pins) {
    if (!TRY(message_exists(db, pin[0]))) continue;
    // The pair ["m1", "user"] pins m1 again with source "user". A row can still exist if the
    // message is not among those cleared above or the pair is repeated; it then takes the stored
    // source.
    TRY(
        db.run("INSERT INTO tags(message_id, tag, source) VALUES (?1, 'is:pinned', ?2) "
               "ON CONFLICT(message_id, tag) DO UPDATE SET source = excluded.source",
               pin[0], pin[1]));
  }
  return {};
}

Result<void> restore_sender(sqlite::Connection& db, std::string_view sender,
                            const base::Sender& snapshot) {
  // A missing verdict or route is a state to return to as well, so it removes the present one
  // instead of being skipped.
  if (snapshot.verdict) {
    TRY(bucket::store_verdict(db, sender, *snapshot.verdict));
  } else {
    TRY(bucket::forget_verdict(db, sender));
  }
  if (snapshot.route) {
    TRY(bucket::store_route(db, sender, *snapshot.route));
  } else {
    TRY(bucket::delete_route(db, sender));
  }
  if (!snapshot.landing) return {};
  // The landing tags are rewritten after the verdict and the route, so the base's list has the
  // last word on them.
  TRY(db.run(std::format("DELETE FROM tags WHERE {}", bucket::kSenderUserLandings), sender));
  for (const auto& landing : *snapshot.landing) {
    if (!TRY(message_exists(db, landing[0]))) continue;
    TRY(put_user_landing(db, landing[0], landing[1]));
  }
  return {};
}

Result<void> restore_draft(sqlite::Connection& db, std::string_view id,
                           const base::Draft& snapshot) {
  // With a null draft the deletion is the whole restore: a draft first created by a queued action
  // is gone again.
  TRY(db.run("DELETE FROM drafts WHERE id = ?1", id));
  if (!snapshot.draft) return {};
  return bucket::write_draft(db, *snapshot.draft);
}

}  // namespace

// The pair lengths are checked here, once, so code that receives a base from this function can
// index its pairs. A draft base has none to check.
Result<TargetBase> read_base(std::string_view text) {
  auto base = TRY(json::read<TargetBase>(text));
  if (const auto* thread = std::get_if<base::Thread>(&base.value)) TRY(check_pairs(thread->pins));
  if (const auto* sender = std::get_if<base::Sender>(&base.value)) {
    TRY(check_pairs(sender->landing));
  }
  return base;
}

std::string write_base(const TargetBase& base) { return json::write(base); }

Result<TargetBase> snapshot(sqlite::Connection& db, std::string_view target) {
  const auto parsed = parse_target(target);
  if (!parsed) return fail(std::format("invalid action target {}", quoted(target)));
  // The switch names each TargetKind, so the failure after it is reached only by a value outside
  // the enum.
  switch (parsed->kind) {
    case TargetKind::thread: return TargetBase{TRY(thread_snapshot(db, parsed->key))};
    case TargetKind::sender: return TargetBase{TRY(sender_snapshot(db, parsed->key))};
    case TargetKind::draft:
      return TargetBase{base::Draft{TRY(bucket::draft_snapshot(db, parsed->key))}};
  }
  return fail("unreachable target kind");
}

Result<std::string> snapshot_text(sqlite::Connection& db, std::string_view target) {
  return write_base(TRY(snapshot(db, target)));
}

Result<void> restore(sqlite::Connection& db, std::string_view target, std::string_view text) {
  // The text is read before any table is touched, so a malformed base fails with the target's rows
  // unchanged.
  const auto base = TRY(read_base(text));
  const auto parsed = parse_target(target);
  // Gives the key only if the target is of the kind asked for. A base is thus never written over a
  // target of another kind, and a target without a known prefix fails in each branch.
  auto key = [&](TargetKind kind) -> std::optional<std::string_view> {
    if (parsed && parsed->kind == kind) return parsed->key;
    return std::nullopt;
  };
  if (const auto* thread = std::get_if<base::Thread>(&base.value)) {
    auto id = key(TargetKind::thread);
    if (!id) return fail("thread base has sender target");
    return restore_thread(db, *id, *thread);
  }
  if (const auto* sender = std::get_if<base::Sender>(&base.value)) {
    auto address = key(TargetKind::sender);
    if (!address) return fail("sender base has thread target");
    return restore_sender(db, *address, *sender);
  }
  auto id = key(TargetKind::draft);
  if (!id) return fail("draft base has another target");
  // The two branches above have returned for the other alternatives, so the variant holds a draft
  // here.
  return restore_draft(db, *id, std::get<base::Draft>(base.value));
}

}  // namespace zarno::server::action
