#include "server/src/bucket/commit.hpp"

#include <optional>
#include <string>
#include <utility>

#include "model/src/membership.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/changes.hpp"
#include "server/src/bucket/idle_connections.hpp"
#include "server/src/bucket/larger_cache.hpp"

namespace zarno::server::bucket {
namespace {

constexpr std::string_view kKeyTag = "approved ";

// The page cache, in KiB, while a commit brings the membership up to date. Each view's statements
// go over the same dirty messages, their tags and their members again; with SQLite's default of
// 2 MB the pages of a few hundred messages no longer stay between one view and the next and are
// read from the file for every view.
constexpr std::int64_t kMembershipCacheKiB = 65536;

std::string membership_key(const std::vector<model::MaterialisedView>& views) {
  return std::string(kKeyTag) + json::write(views);
}

// The statements that bring the membership from what `built_for` says it was built for to the
// views of the workflow, whose key is `key`; nothing to run gives an empty list.
Result<std::vector<model::SqlQuery>> membership_statements(
    sqlite::Connection& db, const model::Workflow& workflow, std::string_view key,
    const std::optional<std::string>& built_for) {
  if (!built_for) return model::membership_rebuild(workflow);
  if (*built_for == key) {
    const bool dirty = TRY(db.one<bool>(
        "SELECT EXISTS (SELECT 1 FROM dirty_messages UNION ALL SELECT 1 FROM dirty_senders "
        "UNION ALL SELECT 1 FROM dirty_threads)"));
    if (!dirty) return std::vector<model::SqlQuery>{};
    return model::membership_recompute(workflow);
  }
  if (built_for->starts_with(kKeyTag)) {
    auto previous = json::read<std::vector<model::MaterialisedView>>(
        std::string_view(*built_for).substr(kKeyTag.size()));
    if (previous) return model::membership_update(*previous, workflow);
  }
  return model::membership_rebuild(workflow);
}

}  // namespace

Result<model::Workflow> active_workflow(sqlite::Connection& db) {
  auto stored =
      TRY(db.optional<std::string>("SELECT document FROM workflows WHERE name = 'focused'"));
  if (!stored) return model::workflow_template("focused");
  return context(json::read<model::Workflow>(*stored), "the stored workflow does not read");
}

Result<void> execute_queries(sqlite::Connection& db, std::vector<model::SqlQuery> queries) {
  for (const auto& query : queries) TRY(db.run(query.sql, query.params));
  return {};
}

Result<void> commit(sqlite::Connection& db, sqlite::Transaction write) {
  auto workflow = TRY(active_workflow(db));
  auto built_for =
      TRY(db.optional<std::string>("SELECT built_for FROM membership_state WHERE id = 1"));
  auto key = membership_key(model::materialised_views(workflow));
  auto statements = TRY(membership_statements(db, workflow, key, built_for));
  std::optional<LargerCache> cache;
  if (!statements.empty()) cache.emplace(TRY(LargerCache::raise(db, kMembershipCacheKiB)));
  TRY(execute_queries(db, std::move(statements)));
  // The key is kept only when the membership was rebuilt or updated for a new set of views.
  if (built_for != key) {
    TRY(
        db.run("INSERT INTO membership_state(id, built_for) VALUES (1, ?1) "
               "ON CONFLICT(id) DO UPDATE SET built_for=excluded.built_for",
               key));
  }
  auto file = db.file_name();
  TRY(write.commit());
  if (file.empty()) return {};
  auto path = canonical_bucket_path(file);
  notify_bucket_changed(path);
  checkpoint_later(path);
  return {};
}

}  // namespace zarno::server::bucket

namespace zarno::server {

Result<sqlite::Transaction> Bucket::begin_write() {
  return db_.begin_in_turn(*sqlite::WriteQueue::of_file(path_));
}

Result<void> Bucket::commit(sqlite::Transaction write) {
  return bucket::commit(db_, std::move(write));
}

Result<model::Workflow> Bucket::active_workflow() { return bucket::active_workflow(db_); }

}  // namespace zarno::server
