#pragma once

#include <optional>
#include <string>

#include "platform/src/error.hpp"
#include "server/src/workspaces/replica_observer.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "server/src/workspaces/write_drain.hpp"

namespace zarno::server {

class Bucket;

// The handle of one open workspace copy: its bucket file and key, the replica observer of that
// bucket (which owns the write wake-up and keeps the write drain's task) and the engine's
// sync-status hub. A copy duplicates the texts and shares the rest; the observer's tasks stop
// when the last copy of the handle or of its observer goes. Copies may be used from any thread.
struct Workspace {
  std::string bucket_path;
  std::string bucket_key;
  ReplicaObserver observer;
  SyncControl sync_control;

  // Assembles the handle of a prepared bucket: starts its replica observer on `runtime` and, on a
  // copy that mirrors no hosted workspace (one given a `writer`), the write drain that the
  // observer keeps. Fails when the observer cannot start.
  static Result<Workspace> start(async::Runtime& runtime, std::string bucket_path,
                                 std::string bucket_key, SyncControl hub,
                                 std::optional<BatchWriter> writer);

  // A new connection to the bucket, owned by the caller for one operation.
  Result<Bucket> open() const;

  // Wakes the tasks waiting on the write wake-up, the write drain among them; stores nothing
  // for a task that is not waiting yet. Any thread may call it.
  void wake_writes() const { observer.write_wakeup()->notify_all(); }
};

}  // namespace zarno::server
