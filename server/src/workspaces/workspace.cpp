#include "server/src/workspaces/workspace.hpp"

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {

Result<Workspace> Workspace::start(async::Runtime& runtime, std::string bucket_path,
                                   std::string bucket_key, SyncControl hub,
                                   std::optional<BatchWriter> writer) {
  auto observer = TRY(ReplicaObserver::start(runtime, bucket_path, bucket_key));
  if (writer) {
    observer.attach_writes(runtime.spawn(
        drain_writes(bucket_path, bucket_key, hub, observer.write_wakeup(), *std::move(writer))));
  }
  return Workspace{std::move(bucket_path), std::move(bucket_key), std::move(observer),
                   std::move(hub)};
}

Result<Bucket> Workspace::open() const { return Bucket::open(bucket_path, bucket_key); }

}  // namespace zarno::server
