/*
 * Serves the mirror's four reads from a local bucket file. Each call opens its own reader, so
 * calls share only the path and key. Three pass the bucket's answer through one helper that turns
 * a refusal into an error naming the request path; the attachment read queries its table directly
 * and builds such errors itself.
 */
#include "server/src/bucket/mirror/bucket_source.hpp"

#include <format>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server::bucket::mirror {
namespace {

// Keeps the replica's message as the cause and adds the path as context; a failed open returns
// before reaching this.
template <class T>
Result<T> answer(replica::ReplicaResult<T> result, std::string_view path) {
  if (!result) {
    return fail(Error(result.error().message)
                    .context(std::format("remote replica {} returned an error", path)));
  }
  return *std::move(result);
}

}  // namespace

async::Task<Result<replica::ReplicaOverview>> BucketSource::state() {
  auto bucket = CO_TRY(Bucket::open_replica_reader(path_, key_));
  co_return answer(bucket.replica_overview(), "/replica/state");
}

async::Task<Result<replica::ReplicaSnapshot>> BucketSource::snapshot(
    std::string collection, std::optional<std::string> after, std::size_t limit) {
  auto bucket = CO_TRY(Bucket::open_replica_reader(path_, key_));
  co_return answer(bucket.replica_snapshot(collection, after, limit), "/replica/snapshot");
}

async::Task<Result<replica::ReplicaChanges>> BucketSource::changes(std::string epoch,
                                                                   std::string after,
                                                                   std::string through,
                                                                   std::size_t limit) {
  auto bucket = CO_TRY(Bucket::open_replica_reader(path_, key_));
  co_return answer(bucket.replica_changes(epoch, after, through, limit), "/replica/changes");
}

async::Task<Result<std::string>> BucketSource::draft_attachment(std::string epoch,
                                                                std::string draft_id,
                                                                std::string id,
                                                                std::string version) {
  auto path = std::format("/drafts/{}/attachments/{}", draft_id, id);
  auto bucket = CO_TRY(Bucket::open_replica_reader(path_, key_));
  auto state = CO_TRY(bucket.replica_state());
  // The query below knows nothing of epochs, so a draft id from an earlier epoch has to be refused
  // here.
  if (state.epoch != epoch) {
    co_return fail(Error("replica epoch changed")
                       .context(std::format("remote replica {} returned an error", path)));
  }
  // The version arrives as text and is compared as text: a stored 7 matches "7" but not "07". A
  // row whose content is still null counts as not found.
  auto content = CO_TRY(bucket.connection().optional<std::string>(
      "SELECT content FROM draft_attachments\n"
      " WHERE draft_id = ?1 AND id = ?2 AND CAST(content_version AS TEXT) = ?3\n"
      "   AND content IS NOT NULL",
      draft_id, id, version));
  if (!content) {
    co_return fail(Error("draft attachment not found")
                       .context(std::format("remote replica {} returned an error", path)));
  }
  co_return *std::move(content);
}

}  // namespace zarno::server::bucket::mirror
