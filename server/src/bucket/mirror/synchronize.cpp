/*
 * Brings the bucket file level with a remote source in stages, each relying on the one before.
 * Snapshot pages come first, resumed from the stored position, then once per object a full reload
 * of two collections, then change pages until the local cursor reaches the remote revision. Draft
 * attachments still missing are fetched last, and only then is the mirror marked finished. Any
 * failure leaves at once, so later stages never run on a partial earlier one.
 */
#include <algorithm>
#include <format>
#include <vector>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/bucket/mirror/state.hpp"

namespace zarno::server::bucket::mirror {
namespace {

using replica::Collection;
using replica::ReplicaChange;

std::optional<Collection> successor(Collection collection) {
  auto at = std::ranges::find(Collection::ALL, collection);
  // The first test keeps std::next off the end iterator. An unlisted collection and the last one
  // both give nothing, which ends the snapshot loop.
  if (at == Collection::ALL.end() || std::next(at) == Collection::ALL.end()) return std::nullopt;
  return *std::next(at);
}

// Called on each page before it is applied, so rows of another epoch never reach the bucket.
Result<void> same_epoch(std::string_view page, std::string_view stored) {
  if (page != stored) return fail("remote replica epoch changed");
  return {};
}

void append_related(std::vector<ReplicaChange>& changes,
                    std::vector<replica::ReplicaRelated> related) {
  for (auto& row : related) changes.push_back(replica::as_change(std::move(row)));
}

}  // namespace

async::Task<Result<MirrorProgress>> ReplicaMirror::synchronize() {
  auto overview = CO_TRY(co_await source_->state());
  auto bucket = CO_TRY(Bucket::open(bucket_path_, bucket_key_));
  auto stored = CO_TRY(bucket.start_mirror(overview));

  while (stored.snapshot_collection) {
    auto collection = *stored.snapshot_collection;
    auto page = CO_TRY(co_await source_->snapshot(std::string(collection.name()),
                                                  stored.snapshot_cursor, page_rows_));
    CO_TRY(same_epoch(page.epoch, stored.epoch));
    // A page with a next cursor stays in its collection. Without one, the following collection
    // starts with an empty cursor, and after the last both are empty.
    auto next = page.next ? std::optional(collection) : successor(collection);
    std::vector<ReplicaChange> changes;
    changes.reserve(page.rows.size());
    for (auto& row : page.rows) changes.push_back(replica::as_change(collection.name(), row));
    if (page.related) append_related(changes, std::move(*page.related));
    CO_TRY(bucket.apply_mirror_page(stored.epoch, changes, SnapshotPage{next, page.next}));
    stored.snapshot_collection = next;
    // Moved only now, because the page applied above still needed the cursor.
    stored.snapshot_cursor = std::move(page.next);
  }

  if (!refreshed_) {
    for (auto collection : {Collection::workflows, Collection::settings}) {
      // Gathers every page first, so that the single ReplacePage call receives the whole
      // collection.
      std::vector<ReplicaChange> changes;
      std::optional<std::string> after;
      do {
        auto page = CO_TRY(co_await source_->snapshot(std::string(Collection(collection).name()),
                                                      after, page_rows_));
        CO_TRY(same_epoch(page.epoch, stored.epoch));
        for (auto& row : page.rows) {
          changes.push_back(replica::as_change(Collection(collection).name(), std::move(row)));
        }
        after = std::move(page.next);
      } while (after);
      CO_TRY(bucket.apply_mirror_page(stored.epoch, changes, ReplacePage{collection}));
    }
    // Reached only after both collections succeed; a failure in either makes the next call repeat
    // both.
    refreshed_ = true;
  }

  for (;;) {
    // The remote may advance while pages are fetched, so its state is read again each round. With
    // the cursor at 40 and revision 50, one round fetches through 50; if the remote is then at 53,
    // another follows.
    overview = CO_TRY(co_await source_->state());
    stored = CO_TRY(bucket.start_mirror(overview));
    if (!stored.snapshot_collection &&
        stored.change_cursor >= CO_TRY(remote_revision(overview.revision))) {
      break;
    }
    const auto through = overview.revision;
    bool more = true;
    while (more) {
      auto page = CO_TRY(co_await source_->changes(
          stored.epoch, std::to_string(stored.change_cursor), through, page_rows_));
      CO_TRY(same_epoch(page.epoch, stored.epoch));
      auto changes = std::move(page.changes);
      append_related(changes, std::move(page.related));
      CO_TRY(bucket.apply_mirror_page(stored.epoch, changes, ChangesPage{page.next}));
      // Advances only after the page was applied, and gives the next request its starting point.
      stored.change_cursor = CO_TRY(remote_revision(page.next));
      more = page.has_more;
    }
  }

  for (auto& missing : CO_TRY(bucket.missing_draft_attachments())) {
    auto content = CO_TRY(co_await source_->draft_attachment(stored.epoch, missing.draft_id,
                                                             missing.id, missing.content_version));
    CO_TRY(bucket.retain_draft_attachment(missing.draft_id, missing.id, missing.content_version,
                                          content));
  }

  CO_TRY(bucket.finish_mirror(overview));
  CO_TRY(bucket.checkpoint(false));
  auto progress = CO_TRY(bucket.mirror_progress());
  if (!progress) co_return fail("mirror progress disappeared");
  co_return *progress;
}

}  // namespace zarno::server::bucket::mirror
