#include "server/src/bucket/action/apply.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/action/target_base.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace {

bool is_draft_write(const action::ActionIntent& intent) {
  return std::holds_alternative<action::intent::SaveDraft>(intent.value) ||
         std::holds_alternative<action::intent::DeleteDraft>(intent.value) ||
         std::holds_alternative<action::intent::Send>(intent.value);
}

// A note or a name stands whole: the newest text is the change. Its versions all read the one
// mirror revision while they wait, so beside a waiting one of its kind the hosted server would take
// the first and refuse the rest.
bool replaces_its_kind(const action::ActionIntent& intent) {
  return std::holds_alternative<action::intent::Note>(intent.value) ||
         std::holds_alternative<action::intent::Rename>(intent.value);
}

}  // namespace

Result<void> Bucket::commit_action(sqlite::Transaction write) {
  TRY(db_.run("UPDATE replica_state SET revision = revision + 1 WHERE id = 1"));
  return commit(std::move(write));
}

Result<std::string> Bucket::enqueue_action_in(std::string_view target,
                                              const action::ActionIntent& intent) {
  auto existing = TRY(db_.optional<std::string>(
      "SELECT base FROM actions WHERE target = ?1 ORDER BY sequence LIMIT 1", target));
  // Taken even when the target has a base already, so that a target that cannot be snapshot
  // is refused whatever is queued on it.
  auto fresh = TRY(action::snapshot_text(db_, target));
  const auto base = existing ? *std::move(existing) : std::move(fresh);
  if (is_draft_write(intent)) {
    TRY(db_.run("DELETE FROM actions WHERE target = ?1 AND kind IN ('draft_save', 'draft_delete')",
                target));
  }
  // Only one still waiting: a blocked one waits for the person to choose between their text and
  // the server's, which a newer text does not decide for them.
  if (replaces_its_kind(intent)) {
    TRY(db_.run("DELETE FROM actions WHERE target = ?1 AND kind = ?2 AND status = 'queued'", target,
                action::kind_name(intent)));
  }
  auto id = TRY(db_.one<std::string>("SELECT lower(hex(randomblob(16)))"));
  TRY(
      db_.run("INSERT INTO actions(id, kind, target, intent, status, gesture_at, base) "
              "VALUES (?1, ?2, ?3, ?4, 'queued', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?5)",
              id, action::kind_name(intent), target, action::write_intent(intent), base));
  auto stored = TRY(action::stored_action(db_, id));
  if (!stored) return fail("queued action disappeared");
  TRY(action::apply(db_, *stored));
  return id;
}

Result<std::string> Bucket::enqueue_action(std::string_view target,
                                           const action::ActionIntent& intent) {
  auto write = TRY(begin_write());
  auto id = TRY(enqueue_action_in(target, intent));
  TRY(commit_action(std::move(write)));
  return id;
}

Result<std::vector<std::string>> Bucket::enqueue_actions(
    std::span<const std::pair<std::string, action::ActionIntent>> items) {
  std::vector<std::string> ids;
  if (items.empty()) return ids;
  auto write = TRY(begin_write());
  for (const auto& [target, intent] : items) ids.push_back(TRY(enqueue_action_in(target, intent)));
  TRY(commit_action(std::move(write)));
  return ids;
}

}  // namespace zarno::server
