/*
 * Takes queued actions through their life: listed, claimed, blocked, retried, and at last
 * completed, discarded or resolved. Each action carries a base, the state of its target without
 * the queued gestures, so one action can be taken out by restoring the base and applying the
 * remaining ones in order. complete_actions moves the base forward to what was confirmed, and
 * refine_conflict does so for the text that the server reports in a conflict. Changes end in
 * commit_action, while paths that find nothing to change return before it.
 */
#include <charconv>
#include <format>
#include <limits>

#include "platform/src/json/value.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/bucket/action/apply.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/action/target.hpp"
#include "server/src/bucket/action/target_base.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server {
namespace {

using action::ActionIntent;
using action::StoredAction;

// A signed 64-bit decimal with an optional sign, nothing else.
std::optional<std::int64_t> read_version(std::string_view text) {
  // One sign at most is removed, so "+-5" fails the digit check below, as does a sign with nothing
  // after it.
  const bool negative = text.starts_with('-');
  if (text.starts_with('+') || negative) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Read without a sign because the magnitude of the lowest signed value does not fit the signed
  // type.
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative range reaches one further: 9223372036854775808 is accepted with a minus sign and
  // refused without one.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // The negation is done on the unsigned value, where it wraps by definition; negating the lowest
  // value as a signed number would overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// What a note or a rename conflict concerns.
struct ConflictCase {
  // `code` is what the reply must carry, `member` names the text in the reply's "current" object
  // and selects the field of the base, and `collection` is where the mirror keeps the revision.
  std::string_view code;
  std::string_view member;
  std::string_view collection;
};

// Also serves as the test for whether an action is a note or a rename at all.
std::optional<ConflictCase> conflict_case(const ActionIntent& intent) {
  if (std::holds_alternative<action::intent::Note>(intent.value)) {
    return ConflictCase{"note_changed", "text", "note"};
  }
  if (std::holds_alternative<action::intent::Rename>(intent.value)) {
    return ConflictCase{"rename_changed", "name", "thread_name"};
  }
  return std::nullopt;
}

// Gives a reference into the base, so refine_conflict can change the base through it; the base has
// to outlive the reference.
std::optional<std::string>& base_field(action::base::Thread& base, const ConflictCase& conflict) {
  return conflict.member == "text" ? base.note : base.name;
}

// A reply need not be JSON: a plain text such as Bad Gateway is kept as a JSON string, with
// invalid UTF-8 replaced so that the error can be written as JSON.
json::Value refusal_body(std::span<const std::byte> body) {
  std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (auto parsed = json::parse(text)) return *std::move(parsed);
  return json::Value(utf8::lossy(text));
}

// Removes the action and undoes its effect: the target goes back to its base and takes the
// other actions again.
Result<void> remove_action(sqlite::Connection& db, std::string_view id,
                           const StoredAction& stored) {
  TRY(action::restore(db, stored.target, stored.base));
  // Deleted before the replay, or the removed action would be applied again. With base name A and
  // queued renames B and C, removing B restores A and then applies C.
  TRY(db.run("DELETE FROM actions WHERE id = ?1", id));
  return action::apply_target(db, stored.target);
}

}  // namespace

Result<std::vector<action::QueuedAction>> Bucket::actions() {
  // Draft saves and draft deletions stay in the queue but are left out of this list.
  return action::public_actions(
      db_, std::format("SELECT {} FROM actions WHERE kind NOT IN ('draft_save', 'draft_delete') "
                       "ORDER BY sequence",
                       action::kPublicColumns));
}

Result<std::vector<action::QueuedAction>> Bucket::replayable_actions() {
  // Gives an action only when it is the oldest of its target. If a target has sequence 4 blocked
  // and 6 queued, neither is given, so no gesture overtakes an earlier one on the same target.
  return action::public_actions(
      db_,
      "SELECT a.id, a.sequence, a.kind, a.target, a.status, a.gesture_at, a.error, a.intent "
      "FROM actions a WHERE a.status = 'queued' AND NOT EXISTS (SELECT 1 FROM actions earlier "
      "WHERE earlier.target = a.target AND earlier.sequence < a.sequence) ORDER BY a.sequence");
}

namespace {

// Runs one status change in a write of its own; true when it changed a row. A change of no row
// is rolled back and announces nothing.
template <class... Args>
Result<bool> change_status(Bucket& bucket, std::string_view sql, const Args&... args) {
  auto write = TRY(bucket.begin_write());
  if (TRY(bucket.connection().run(sql, args...)) == 0) return false;
  TRY(bucket.commit_action(std::move(write)));
  return true;
}

}  // namespace

Result<bool> Bucket::claim_send(std::string_view id) {
  // The status is tested and changed in one statement, so of two callers claiming the same send
  // one changes the row and the other gets false.
  return change_status(
      *this,
      "UPDATE actions SET status = 'delivering' WHERE id = ?1 AND kind = 'send' AND "
      "status = 'queued'",
      id);
}

Result<void> Bucket::release_send(std::string_view id) {
  // An action that is not being delivered is left alone, and the call still succeeds.
  TRY(change_status(
      *this, "UPDATE actions SET status = 'queued' WHERE id = ?1 AND status = 'delivering'", id));
  return {};
}

Result<bool> Bucket::retry_action(std::string_view id) {
  // The intent is queued again just as it stands; adopting the server's version is left to
  // resolve_action.
  return change_status(
      *this,
      "UPDATE actions SET status = 'queued', error = NULL WHERE id = ?1 AND status = 'blocked'",
      id);
}

Result<void> Bucket::requeue_blocked_actions() {
  TRY(change_status(*this,
                    "UPDATE actions SET status = 'queued', error = NULL WHERE status = 'blocked'"));
  return {};
}

Result<void> Bucket::requeue_delivering_sends() {
  // Takes back every claim without telling an abandoned one from one in use, so it belongs at a
  // moment when no send is being delivered.
  TRY(change_status(
      *this, "UPDATE actions SET status = 'queued' WHERE kind = 'send' AND status = 'delivering'"));
  return {};
}

Result<std::size_t> Bucket::complete_actions(std::span<const std::string> ids) {
  // All ids share one write, so an error on any of them leaves the whole list uncompleted.
  auto write = TRY(begin_write());
  std::size_t count = 0;
  for (const auto& id : ids) {
    auto stored = TRY(action::stored_action(db_, id));
    // Unknown ids are passed over, and so is a repeated id, whose row went with its first turn.
    if (!stored) continue;
    // The order matters: the snapshot further down must show the base with the confirmed action
    // alone. With base name A and queued renames B and C, completing B restores A, applies B,
    // saves B as the base of C and then applies C again.
    TRY(action::restore(db_, stored->target, stored->base));
    TRY(action::apply(db_, *stored));
    TRY(db_.run("DELETE FROM actions WHERE id = ?1", id));
    // What the server confirmed becomes the base of the target's other actions.
    TRY(db_.run("UPDATE actions SET base = ?2 WHERE target = ?1", stored->target,
                TRY(action::snapshot_text(db_, stored->target))));
    // Brings back the effect of the remaining actions, which the restore above removed from the
    // tables.
    TRY(action::apply_target(db_, stored->target));
    ++count;
  }
  if (count > 0) TRY(commit_action(std::move(write)));
  return count;
}

Result<bool> Bucket::complete_action(std::string_view id) {
  const std::string ids[] = {std::string(id)};
  return TRY(complete_actions(ids)) > 0;
}

Result<bool> Bucket::discard_action(std::string_view id) {
  auto write = TRY(begin_write());
  auto stored = TRY(action::stored_action(db_, id));
  if (!stored) return false;
  TRY(remove_action(db_, id, *stored));
  TRY(commit_action(std::move(write)));
  return true;
}

namespace {

// The hosted side of a refusal that is the action's conflict: the "current" object of a reply
// with the conflict's code whose value is a text or null; none for any other refusal.
json::Object* hosted_side(const ConflictCase& conflict, json::Value& body) {
  if (!body.is_object()) return nullptr;
  auto& reply = body.get_object();
  const auto* code = reply.if_contains("code");
  if (!code || !code->is_string() || code->get_string() != conflict.code) return nullptr;
  auto* current = reply.if_contains("current");
  if (!current || !current->is_object()) return nullptr;
  const auto* value = current->get_object().if_contains(conflict.member);
  if (!value || !(value->is_string() || value->is_null())) return nullptr;
  return &current->get_object();
}

std::optional<std::string> text_of(const json::Value& value) {
  return value.is_string() ? std::optional<std::string>(value.get_string()) : std::nullopt;
}

// Call it only after conflict_case gave a value: for any intent other than a note or a rename,
// std::get throws.
std::string own_value(const ActionIntent& intent) {
  if (const auto* note = std::get_if<action::intent::Note>(&intent.value)) return note->text;
  return std::get<action::intent::Rename>(intent.value).name;
}

// Whether the action, queued once more on the hosted version, would overwrite no one's text:
// the hosted value is still the one the action replaced, or already the action's own.
Result<bool> overwrites_nothing(const StoredAction& stored, json::Value body) {
  // The body is taken by value because hosted_side needs one it may change, and the caller's
  // refusal must stay untouched.
  const auto conflict = conflict_case(stored.intent);
  if (!conflict) return false;
  const auto* hosted = hosted_side(*conflict, body);
  if (!hosted) return false;
  auto base = TRY(action::read_base(stored.base));
  auto* thread_base = std::get_if<action::base::Thread>(&base.value);
  if (!thread_base) return false;
  const auto value = text_of(hosted->at(conflict->member));
  // A hosted null becomes an empty optional, which equals a base without text but not the action's
  // own text. With base x and own text y, a hosted x or y gives true and a hosted z gives false.
  return value == base_field(*thread_base, *conflict) || value == own_value(stored.intent);
}

// Takes a note or rename conflict into the queue: the server's value becomes the base of the
// thread's actions, unless the local mirror holds a newer revision than the one reported, in
// which case the reply is made to show the local base instead.
Result<void> refine_conflict(sqlite::Connection& db, const StoredAction& stored,
                             json::Value& body) {
  const auto parsed = action::parse_target(stored.target);
  // This and the checks below return before anything is changed, so the refusal is simply stored
  // as it came.
  if (!parsed || parsed->kind != action::TargetKind::thread) return {};
  auto base = TRY(action::read_base(stored.base));
  const auto conflict = conflict_case(stored.intent);
  auto* thread_base = std::get_if<action::base::Thread>(&base.value);
  if (!conflict || !thread_base) return {};
  auto* hosted = hosted_side(*conflict, body);
  if (!hosted) return {};
  auto& server = *hosted;
  const auto& value = server.at(conflict->member);
  const auto* version_text = server.if_contains("version");
  if (!version_text || !version_text->is_string()) return {};
  const auto version = read_version(version_text->get_string());
  if (!version) return {};

  // The thread may have been merged since the gesture, so the mirror is looked up under the thread
  // it now belongs to.
  const auto thread = TRY(bucket::resolve_thread(db, parsed->key));
  const auto local = TRY(action::mirror_revision(db, conflict->collection, thread));
  auto& field = base_field(*thread_base, *conflict);
  // If the mirror is at 12 and the reply says 9, the reply is rewritten to show the base's value
  // and version "12", and neither the base nor the mirror changes.
  if (local && *local > *version) {
    server[conflict->member] = field ? json::Value(*field) : json::Value(nullptr);
    server["version"] = std::format("{}", *local);
    return {};
  }
  // Assigned through the reference, so it is already part of `base` when the update below writes
  // it out for all actions of the target.
  field = text_of(value);
  TRY(db.run("UPDATE actions SET base = ?2 WHERE target = ?1", stored.target,
             action::write_base(base)));
  // The mirror takes the reported revision, and the record counts as deleted when the server holds
  // null. The condition keeps a stored revision from going backwards; an equal one is written
  // again.
  TRY(
      db.run("INSERT INTO mirror_records(collection, key, revision, deleted) "
             "VALUES (?1, json_array(?2), ?3, ?4) ON CONFLICT(collection, key) DO UPDATE SET "
             "revision=excluded.revision, deleted=excluded.deleted "
             "WHERE mirror_records.revision <= excluded.revision",
             conflict->collection, thread, *version, value.is_null()));
  return {};
}

}  // namespace

Result<bool> Bucket::block_action(std::string_view id, std::uint16_t status,
                                  std::span<const std::byte> body) {
  auto refusal = refusal_body(body);
  auto write = TRY(begin_write());
  // Stays false for any status other than 409 and for an id that is not found.
  bool harmless = false;
  if (status == 409) {
    if (auto stored = TRY(action::stored_action(db_, id))) {
      // Must come before refine_conflict, which may replace the server's value in the refusal with
      // the local base; compared after that, the two would always be equal.
      harmless = TRY(overwrites_nothing(*stored, refusal));
      TRY(refine_conflict(db_, *stored, refusal));
    }
  }
  json::Object error;
  // resolve_action later reads the version from this object by way of body, current and version,
  // so the nesting has to stay as it is.
  error["status"] = status;
  error["body"] = std::move(refusal);
  // No row means that the id is not in the queue, and returning here leaves the write uncommitted.
  if (TRY(db_.run("UPDATE actions SET status = 'blocked', error = ?2 WHERE id = ?1", id,
                  json::write(json::Value(std::move(error))))) == 0) {
    return false;
  }
  TRY(commit_action(std::move(write)));
  return harmless;
}

Result<bool> Bucket::resolve_action(std::string_view id, std::string_view choice) {
  auto write = TRY(begin_write());
  auto stored = TRY(action::stored_action(db_, id));
  // An unknown id gives false, whereas an action in the wrong state or of the wrong kind is an
  // error.
  if (!stored) return false;
  if (stored->status != "blocked" || !conflict_case(stored->intent)) {
    return fail("action is not a blocked note or rename conflict");
  }
  if (choice == "provider") {
    // The base already holds the server's value.
    TRY(remove_action(db_, id, *stored));
    TRY(commit_action(std::move(write)));
    return true;
  }
  if (choice != "local") return fail("choice must be local or provider");
  // Will point into the stored error, so `stored` has to stay unchanged while it is in use. The
  // intent edited below is a copy.
  const json::Value* version = nullptr;
  if (stored->error && stored->error->is_object()) {
    const auto* body = stored->error->get_object().if_contains("body");
    const auto* current =
        body && body->is_object() ? body->get_object().if_contains("current") : nullptr;
    version =
        current && current->is_object() ? current->get_object().if_contains("version") : nullptr;
  }
  // Without a version there is nothing to base the gesture on, so it stays blocked.
  if (!version || !version->is_string()) return fail("action has no provider conflict version");
  auto intent = stored->intent;
  std::visit(
      [&]<class I>(I& gesture) {
        // Sets the field on the intents that have one and compiles to nothing for the others. If
        // the conflict showed version "12", the gesture goes out again based on "12".
        if constexpr (requires { gesture.base_version; }) {
          gesture.base_version = std::string(version->get_string());
        }
      },
      intent.value);
  // block_action left the gesture's local effect in place, so only the queue row changes and no
  // replay is needed.
  TRY(db_.run("UPDATE actions SET intent = ?2, status = 'queued', error = NULL WHERE id = ?1", id,
              action::write_intent(intent)));
  TRY(commit_action(std::move(write)));
  return true;
}

Result<bool> Bucket::drop_cancelled_action(const action::QueuedAction& queued) {
  const auto* state = std::get_if<action::intent::State>(&queued.intent.value);
  // Only a gesture that sets a state can lapse; one that carries none is kept.
  if (!state || !state->state) return false;
  const auto parsed = action::parse_target(queued.target);
  const auto thread = parsed && parsed->kind == action::TargetKind::thread
                          ? TRY(bucket::resolve_thread(db_, parsed->key))
                          : std::string();
  bool until_passed = false;
  if (state->until) {
    // A time that SQLite cannot read gives NULL. That and a failed query both count as not passed,
    // so in doubt the action is kept.
    auto passed =
        db_.one<std::optional<bool>>("SELECT julianday(?1) <= julianday('now')", *state->until);
    until_passed = passed && passed->value_or(false);
  }
  bool replied = false;
  if (state->cancel == "reply") {
    // Compares the time a message was taken in, or its own date in Unix seconds if that is
    // missing, with the time of the gesture. The message must be strictly later and tagged as
    // received, so the user's own mail does not count as a reply by itself.
    replied = TRY(db_.one<bool>(
        "SELECT EXISTS (SELECT 1 FROM messages m JOIN tags t ON t.message_id = m.message_id "
        "WHERE m.thread = ?1 AND t.tag = 'dir:received' AND "
        "julianday(COALESCE(m.ingested_at, datetime(m.date, 'unixepoch'))) > julianday(?2))",
        thread, queued.gesture_at));
  }
  if (!until_passed && !replied) return false;
  // The result of the discard is not looked at: true comes back even if the action has left the
  // queue in the meantime.
  TRY(discard_action(queued.id));
  return true;
}

// The answer has three forms: none when the id is not a send in the queue, false when the send is
// already being delivered, and true when it has been turned back into a saved draft.
Result<std::optional<bool>> Bucket::cancel_send(std::string_view id) {
  auto write = TRY(begin_write());
  auto stored = TRY(action::stored_action(db_, id));
  const auto* send = stored ? std::get_if<action::intent::Send>(&stored->intent.value) : nullptr;
  if (!send) return std::optional<bool>();
  if (stored->status == "delivering") return std::optional<bool>(false);
  TRY(action::restore(db_, stored->target, stored->base));
  const ActionIntent save{action::intent::SaveDraft{send->draft}};
  // The row is rewritten rather than replaced, so the draft save keeps the id and the place of the
  // send in the queue. It has to happen before the replay, which would otherwise apply the send
  // again and delete the draft.
  TRY(db_.run(
      "UPDATE actions SET kind = ?2, intent = ?3, status = 'queued', error = NULL WHERE id = ?1",
      id, action::kind_name(save), action::write_intent(save)));
  TRY(action::apply_target(db_, stored->target));
  TRY(commit_action(std::move(write)));
  return std::optional<bool>(true);
}

}  // namespace zarno::server
