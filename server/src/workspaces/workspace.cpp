/*
 * Assembles a workspace handle by starting the observer and attaching the tasks that live with it.
 * The relay is attached in either case, the write drain only when a writer is given.
 */
#include "server/src/workspaces/workspace.hpp"

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace {

// Wakes the event streams after each change of the sync status, at the observer's pace.
async::Task<void> relay_sync(async::watch::Receiver<SyncSnapshot> status,
                             std::shared_ptr<StateWakes> wakes) {
  while (co_await status.changed()) co_await wakes->wake_paced();
  // The status channel has closed, so the followers get one last wake without pacing.
  wakes->wake_now();
}

}  // namespace

Result<Workspace> Workspace::start(async::Runtime& runtime, std::string bucket_path,
                                   std::string bucket_key, SyncControl hub,
                                   std::optional<BatchWriter> writer) {
  // Started first: if it fails, neither of the other tasks has been spawned. Path and key are
  // copied here because the drain and the handle need them too.
  auto observer = TRY(ReplicaObserver::start(runtime, bucket_path, bucket_key));
  observer.attach_relay(runtime.spawn(relay_sync(hub.subscribe(), observer.wakes())));
  if (writer) {
    observer.attach_writes(runtime.spawn(
        drain_writes(bucket_path, bucket_key, hub, observer.write_wakeup(), *std::move(writer))));
  }
  return Workspace{std::move(bucket_path), std::move(bucket_key), std::move(observer),
                   std::move(hub)};
}

Result<Bucket> Workspace::open() const { return Bucket::open(bucket_path, bucket_key); }

}  // namespace zarno::server
