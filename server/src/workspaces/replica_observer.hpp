#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/src/async/notify.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/replica_log.hpp"

namespace zarno::server {

// The wakes of those who follow the published states in numbers, such as the event streams. After
// each new state the observer wakes them a few at a time, a turn apart, so that their frames take
// at most a share of the runtime's workers and a write's own answer never waits behind all of
// them. States that come meanwhile are read once the round is over, and a follower woken late
// reads the newest. A wake that finds its follower busy is kept for its next wait. Any thread
// may use it.
class StateWakes {
 public:
  // How many followers are woken in one turn, and the time between two turns: 2,000 streams
  // take 63 ms.
  static constexpr std::size_t kPerTurn = 32;
  static constexpr std::chrono::milliseconds kTurn{1};

  // A wake of its own, given after every later state and when the observer stops; it ends when
  // the follower drops it.
  std::shared_ptr<async::Notify> follow();

  // Wakes every follower, a turn at a time; only a task may await it.
  async::Task<void> wake_paced();

  // Wakes every follower at once, for the observer's end.
  void wake_now();

 private:
  std::vector<std::shared_ptr<async::Notify>> followers();

  std::mutex mutex_;
  std::vector<std::weak_ptr<async::Notify>> followers_;
};

// A task kept running by whoever holds the last reference, with the file watch that feeds it;
// when the last reference goes the task is aborted first and the watch ends after it.
struct ObserverTask;

// The watcher of one bucket: it reads the replica state whenever the bucket may have changed
// (a commit in this process, or a change of the bucket's files by any process) and publishes each
// new state. It also owns the copy's write wake-up and keeps the write drain's task. A copy
// shares the channel, the tasks and the wake-up; the tasks stop when the last copy goes. Copies
// may be used from any thread; `attach_writes` only before the observer is shared.
class ReplicaObserver {
 public:
  // Opens a read-only connection, watches the bucket's folder for the file and its "-wal" and
  // "-shm" siblings, reads the first state and starts the observing task on `runtime`. Fails
  // with the store's, the file system's or the watcher's error, or with "bucket path has no
  // parent" / "bucket path has no filename".
  static Result<ReplicaObserver> start(async::Runtime& runtime, std::string bucket_path,
                                       std::string bucket_key);

  // Keeps the write drain's task; a drain attached before is stopped once nothing else keeps it.
  void attach_writes(async::JoinHandle<void> task);

  // Keeps a task that wakes the followers after the changes of another channel that they read,
  // such as the sync status; it stops with the observer.
  void attach_relay(async::JoinHandle<void> task);

  // A receiver of the states published from now on; the current one counts as seen. It finds
  // the channel closed once the observing task has stopped after a failure.
  async::watch::Receiver<ReplicaState> subscribe() const;

  // A follower's wake for the states published from now on (see `StateWakes`); the state itself
  // is read from a receiver, which finds the channel closed once the wake comes at the end.
  std::shared_ptr<async::Notify> follow() const { return wakes_->follow(); }
  const std::shared_ptr<StateWakes>& wakes() const { return wakes_; }

  // Stops the observing task and the write drain, and completes once both have ended and
  // closed what they held of the bucket, so that neither touches its files afterwards.
  async::Task<void> stop() const;

  // The wake-up the write drain waits on.
  const std::shared_ptr<async::Notifier>& write_wakeup() const { return write_wakeup_; }

 private:
  ReplicaObserver(async::watch::Receiver<ReplicaState> states, std::shared_ptr<StateWakes> wakes,
                  std::shared_ptr<ObserverTask> task);

  async::watch::Receiver<ReplicaState> replica_states_;
  std::shared_ptr<StateWakes> wakes_;
  std::shared_ptr<ObserverTask> observer_task_;
  std::shared_ptr<ObserverTask> writes_task_;
  std::shared_ptr<ObserverTask> relay_task_;
  std::shared_ptr<async::Notifier> write_wakeup_ = std::make_shared<async::Notifier>();
};

}  // namespace zarno::server
