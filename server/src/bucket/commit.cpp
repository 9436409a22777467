#include "server/src/bucket/commit.hpp"

#include <memory>
#include <mutex>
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

// What a commit works out of the workflow in force: the workflow, the key of its views and the
// statements that bring the membership of dirty messages up to date under it.
struct Prepared {
  std::optional<std::string> document;
  model::Workflow workflow;
  std::string key;
  // Kept as it came out, a failure too, which only a commit that needs the statements meets.
  Result<std::vector<model::SqlQuery>> recompute;
};

Result<model::Workflow> read_workflow(const std::optional<std::string>& document) {
  if (!document) return model::workflow_template("focused");
  return context(json::read<model::Workflow>(*document), "the stored workflow does not read");
}

// The workflow of the stored document (none for the built-in template), read and turned into
// statements once for every commit that finds the same document: nearly every commit does, and
// reading it and writing the statements took as long as running them on a small write. The one
// kept is the last one worked out, for every file of the process alike.
Result<std::shared_ptr<const Prepared>> prepared(sqlite::Connection& db) {
  static std::mutex mutex;
  static std::shared_ptr<const Prepared> last;
  auto document =
      TRY(db.optional<std::string>("SELECT document FROM workflows WHERE name = 'focused'"));
  {
    std::lock_guard lock(mutex);
    if (last && last->document == document) return last;
  }
  auto workflow = TRY(read_workflow(document));
  auto key = membership_key(model::materialised_views(workflow));
  auto recompute = model::membership_recompute(workflow);
  auto made = std::make_shared<const Prepared>(
      Prepared{std::move(document), std::move(workflow), std::move(key), std::move(recompute)});
  std::lock_guard lock(mutex);
  last = made;
  return made;
}

// The statements that bring the membership from what `built_for` says it was built for to the
// views of the workflow, whose key is `key`; nothing to run gives an empty list.
Result<std::vector<model::SqlQuery>> membership_statements(
    sqlite::Connection& db, const Prepared& prepared, const std::optional<std::string>& built_for) {
  const auto& workflow = prepared.workflow;
  if (!built_for) return model::membership_rebuild(workflow);
  if (*built_for == prepared.key) {
    const bool dirty = TRY(db.one<bool>(
        "SELECT EXISTS (SELECT 1 FROM dirty_messages UNION ALL SELECT 1 FROM dirty_senders "
        "UNION ALL SELECT 1 FROM dirty_threads)"));
    if (!dirty) return std::vector<model::SqlQuery>{};
    return prepared.recompute;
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
  return read_workflow(
      TRY(db.optional<std::string>("SELECT document FROM workflows WHERE name = 'focused'")));
}

Result<void> execute_queries(sqlite::Connection& db, std::vector<model::SqlQuery> queries) {
  for (const auto& query : queries) TRY(db.run(query.sql, query.params));
  return {};
}

Result<void> commit(sqlite::Connection& db, sqlite::Transaction write) {
  const auto workflow = TRY(prepared(db));
  auto built_for =
      TRY(db.optional<std::string>("SELECT built_for FROM membership_state WHERE id = 1"));
  const auto& key = workflow->key;
  auto statements = TRY(membership_statements(db, *workflow, built_for));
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
