#include <format>

#include "server/src/bucket/action/apply.hpp"
#include "server/src/bucket/action/target.hpp"
#include "server/src/bucket/action/target_base.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server {
namespace {

// The queued targets that a page touches, found in one statement over the page's rows (?1, a
// JSON array of replica changes). Conversations merged into a touched one are touched too, as
// their queued actions now land on it.
constexpr std::string_view kTouchedTargets =
    "WITH RECURSIVE page AS ("
    " SELECT json_extract(value, '$.collection') AS kind,"
    " json_extract(json_extract(value, '$.key'), '$[0]') AS id,"
    " json_extract(json_extract(value, '$.key'), '$[1]') AS subkey,"
    " json_extract(value, '$.value') AS row_value FROM json_each(?1)"
    "), threads(thread) AS ("
    " SELECT substr(subkey, 8) FROM page WHERE kind = 'tags' AND subkey GLOB 'thread:*'"
    " UNION SELECT id FROM page WHERE kind = 'thread_merge'"
    " UNION SELECT json_extract(row_value, '$.target') FROM page WHERE kind = 'thread_merge'"
    " UNION SELECT m.target FROM threads t CROSS JOIN thread_merge m ON m.source = t.thread"
    "), touched(thread, sender) AS ("
    " SELECT m.thread, m.from_addr FROM page p CROSS JOIN messages m ON m.message_id = p.id"
    " WHERE p.kind IN ('messages', 'tags', 'seen', 'attachments')"
    " UNION SELECT m.thread, m.from_addr FROM threads t CROSS JOIN messages m"
    " ON m.thread = t.thread"
    "), aliases(thread) AS ("
    " SELECT thread FROM threads"
    " UNION SELECT thread FROM touched WHERE thread IS NOT NULL"
    " UNION SELECT id FROM page WHERE kind IN ('note', 'thread_name', 'thread_state')"
    " UNION SELECT m.source FROM aliases a CROSS JOIN thread_merge m ON m.target = a.thread"
    "), targets(target) AS ("
    " SELECT 'draft:' || id FROM page WHERE kind IN ('drafts', 'draft_attachments')"
    " UNION SELECT 'sender:' || id FROM page WHERE kind IN ('screener', 'route')"
    " UNION SELECT 'sender:' || json_extract(row_value, '$.from_addr') FROM page"
    " WHERE kind = 'messages'"
    " UNION SELECT 'thread:' || thread FROM aliases"
    " UNION SELECT 'sender:' || sender FROM touched WHERE sender IS NOT NULL"
    ") SELECT a.target, a.base FROM targets t CROSS JOIN actions a ON a.sequence ="
    " (SELECT sequence FROM actions WHERE target = t.target ORDER BY sequence LIMIT 1)"
    " ORDER BY a.sequence";

// A draft that a page brings back while its own save or send is still queued arrives without
// its attachments' content: the copy fetches content only once caught up, and a re-applied send
// removes the draft before then. The queued action carries the content it gave the hosted
// server, so an attachment of the same id and size takes it from the oldest such action (?1, the
// draft id), and the draft's new base can be taken.
constexpr std::string_view kQueuedDraftContent =
    "UPDATE draft_attachments AS d SET content = ("
    " SELECT json_extract(a.intent, '$.draft.contents[' || f.key || ']')"
    " FROM actions a CROSS JOIN json_each(a.intent, '$.draft.draft.attachments') f"
    " WHERE a.target = 'draft:' || d.draft_id AND a.kind IN ('draft_save', 'send')"
    " AND json_extract(f.value, '$.id') = d.id AND json_extract(f.value, '$.size') = d.size"
    " ORDER BY a.sequence LIMIT 1)"
    " WHERE d.draft_id = ?1 AND d.content IS NULL";

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> Bucket::pending_targets_for(
    const std::function<std::string()>& page, bool all) {
  if (all) return action::pending_targets(db_);
  std::vector<std::pair<std::string, std::string>> pending;
  if (!TRY(db_.one<bool>("SELECT EXISTS (SELECT 1 FROM actions)"))) return pending;
  for (auto& [target, base] : TRY((db_.query<std::string, std::string>(kTouchedTargets, page())))) {
    pending.emplace_back(std::move(target), std::move(base));
  }
  return pending;
}

Result<void> Bucket::restore_pending_for(
    std::span<const std::pair<std::string, std::string>> pending) {
  for (const auto& [target, base] : pending) TRY(action::restore(db_, target, base));
  return {};
}

Result<void> Bucket::rebase_pending_for(
    std::span<const std::pair<std::string, std::string>> pending) {
  // Every base is taken before any action is applied again, so that no new base holds another
  // target's local gesture.
  for (const auto& [target, base] : pending) {
    if (auto parsed = action::parse_target(target);
        parsed && parsed->kind == action::TargetKind::draft) {
      TRY(db_.run(kQueuedDraftContent, parsed->key));
    }
    TRY(db_.run("UPDATE actions SET base = ?2 WHERE target = ?1", target,
                TRY(action::snapshot_text(db_, target))));
  }
  for (const auto& [target, base] : pending) TRY(action::apply_target(db_, target));
  return {};
}

Result<std::string> Bucket::mirror_version(std::string_view collection, std::string_view key) {
  auto revision = TRY(action::mirror_revision(db_, collection, key));
  return revision ? std::format("{}", *revision) : std::string("0");
}

Result<std::vector<std::string>> Bucket::action_message_ids(std::string_view target) {
  const auto parsed = action::parse_target(target);
  if (!parsed || parsed->kind != action::TargetKind::thread) return std::vector<std::string>{};
  const auto thread = TRY(bucket::resolve_thread(db_, parsed->key));
  return bucket::thread_message_ids(db_, thread);
}

}  // namespace zarno::server
