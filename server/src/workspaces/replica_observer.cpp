/*
 * Runs one task for a bucket that reads the replica state after each wake and publishes it when it
 * differs from the last one. Wakes come through a single notifier, fired by the bucket's change
 * subscription and by a file watch on its folder; the watch also sets a flag that asks for one
 * more read once the files are quiet. A new state goes into the channel first, then the followers
 * are woken in paced rounds. A failed read ends the task, which closes the channel, wakes the
 * followers and then records the problem.
 */
#include "server/src/workspaces/replica_observer.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "platform/src/watch.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/changes.hpp"
#include "server/src/workspaces/wake_wait.hpp"

namespace zarno::server {

// Dropped followers are pruned here, when a new one joins, so the list does not grow with streams
// that have come and gone.
std::shared_ptr<async::Notify> StateWakes::follow() {
  auto wake = std::make_shared<async::Notify>();
  std::lock_guard lock(mutex_);
  std::erase_if(followers_, [](const auto& follower) { return follower.expired(); });
  followers_.push_back(wake);
  return wake;
}

// Takes strong references under the lock, so that the callers can notify, and sleep between turns,
// without holding it.
std::vector<std::shared_ptr<async::Notify>> StateWakes::followers() {
  std::vector<std::shared_ptr<async::Notify>> live;
  std::lock_guard lock(mutex_);
  live.reserve(followers_.size());
  for (const auto& follower : followers_) {
    if (auto wake = follower.lock()) live.push_back(std::move(wake));
  }
  return live;
}

// Works on the followers present at the start of the round; one that joins meanwhile waits for the
// next. With 70 followers it sleeps before numbers 32 and 64, so they go out as 32, 32 and 6.
async::Task<void> StateWakes::wake_paced() {
  const auto live = followers();
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (i > 0 && i % kPerTurn == 0) co_await async::sleep(kTurn);
    live[i]->notify_one();
  }
}

void StateWakes::wake_now() {
  for (const auto& wake : followers()) wake->notify_one();
}

struct ObserverTask {
  // Declared before the task because members are destroyed in reverse order: the task must go
  // while the watch still exists.
  std::optional<Watcher> watcher;
  async::JoinHandle<void> task;
};

namespace {

using namespace std::chrono_literals;

// Another process's file event can come before its commit is visible to our reader, so the state
// is read once more when the bucket's files have been quiet this long.
constexpr auto kFileSettle = 100ms;

// What the file watch tells the observing task besides firing the change notification.
struct FileEvents {
  std::atomic<bool> seen = false;
};

bool counts(Change change) { return change != Change::renamed; }

Watcher::Handler file_handler(std::array<std::string, 3> names,
                              std::shared_ptr<async::Notifier> changes,
                              std::shared_ptr<FileEvents> events) {
  return [names = std::move(names), changes = std::move(changes),
          events = std::move(events)](Result<WatchEvent> event) {
    // A watch error or a rename wakes nobody.
    if (!event || !counts(event->change)) return;
    const auto name = event->path.filename().native();
    for (const auto& watched : names) {
      if (name != watched) continue;
      // Set before the notification, so that the task this wakes finds the flag already up.
      events->seen = true;
      changes->notify_all();
      return;
    }
  };
}

struct ReadOutcome {
  Bucket reader;
  Result<ReplicaState> state;
};

// The reader moves into the blocking call and comes back with the result, so the running call owns
// it and shares no reference with the task.
async::Task<ReadOutcome> read_state(Bucket reader) {
  return async::blocking([reader = std::move(reader)]() mutable {
    auto state = reader.replica_state();
    return ReadOutcome{std::move(reader), std::move(state)};
  });
}

// Reads and publishes until a read fails; gives that failure. Everything the loop holds goes
// with it, so receivers find the channel closed when it returns.
// The publishing side: the channel and the followers' wakes. When it goes, with its task ended or
// aborted, the channel is closed first and then every follower is woken to find it so.
struct Publisher {
  // Optional so that the destructor can close the channel before it wakes the followers; a member
  // would otherwise be destroyed only after the destructor's body.
  std::optional<async::watch::Sender<ReplicaState>> states;
  std::shared_ptr<StateWakes> wakes;

  Publisher(async::watch::Sender<ReplicaState> states, std::shared_ptr<StateWakes> wakes)
      : states(std::move(states)), wakes(std::move(wakes)) {}
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;
  ~Publisher() {
    states.reset();
    wakes->wake_now();
  }
};

// Each round waits, arms the next wait, then reads. A change during the read or the publishing
// therefore fires the armed wait and leads to another round.
async::Task<Error> observe_until_failure(Bucket reader, Publisher& publisher,
                                         std::shared_ptr<async::Notifier> changes,
                                         async::Notifier::Wait wait,
                                         std::shared_ptr<FileEvents> events) {
  std::optional<async::Notifier::Wait> pending(std::move(wait));
  bool settle = false;
  for (;;) {
    if (settle) {
      // The next wait is armed before the first one may be dropped, so a change is never lost.
      auto next = changes->waiter();
      // Each wake within the window reads again and starts a new window. With file events at 0 and
      // 60 ms, the last read comes at about 160 ms.
      if (co_await woken_within(std::move(*pending), kFileSettle)) {
        // A fresh wait is enough here: whatever fired before it is covered by the read below.
        pending.emplace(changes->waiter());
      } else {
        pending.emplace(std::move(next));
        settle = false;
      }
    } else {
      co_await *pending;
      pending.emplace(changes->waiter());
    }
    // Cleared before the read, so an event that arrives during the read keeps its flag for the
    // next round. A wake without a file event asks for no settling read.
    if (events->seen.exchange(false)) settle = true;

    auto outcome = co_await read_state(std::move(reader));
    reader = std::move(outcome.reader);
    if (!outcome.state) co_return outcome.state.error();
    auto& states = *publisher.states;
    // The borrow ends with the condition, before the send replaces the value.
    if (*states.borrow() != *outcome.state) {
      states.send(*std::move(outcome.state));
      co_await publisher.wakes->wake_paced();
    }
  }
}

async::Task<void> observe_replica(Bucket reader, async::watch::Sender<ReplicaState> states,
                                  std::shared_ptr<StateWakes> wakes,
                                  std::shared_ptr<async::Notifier> changes,
                                  async::Notifier::Wait wait, std::shared_ptr<FileEvents> events,
                                  std::string path, std::string key) {
  auto publisher = std::make_optional<Publisher>(std::move(states), std::move(wakes));
  auto failure = co_await observe_until_failure(std::move(reader), *publisher, std::move(changes),
                                                std::move(wait), std::move(events));
  // Closes the channel and wakes the followers first, so they need not wait for the problem to be
  // stored.
  publisher.reset();
  co_await async::blocking([&] {
    // The reader is gone by now, so the problem is written through a connection of its own; if
    // that cannot be opened, the failure goes to the log.
    auto bucket = Bucket::open(path, key);
    if (bucket) {
      bucket->record_problem("replica", std::nullopt, std::nullopt, "observer: " + failure.full());
    } else {
      log::error("replica observer", failure.full());
    }
  });
}

// Resolving links gives the folder where the file really lies, and the name that the watch's
// events are compared with. The file must exist already.
Result<std::pair<std::filesystem::path, std::string>> folder_and_name(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return fail(os_error(error.value()).context(std::format("resolve {}", quoted(path))));
  if (!canonical.has_parent_path()) return fail("bucket path has no parent");
  if (!canonical.has_filename()) return fail("bucket path has no filename");
  return std::pair{canonical.parent_path(), canonical.filename().native()};
}

}  // namespace

ReplicaObserver::ReplicaObserver(async::watch::Receiver<ReplicaState> states,
                                 std::shared_ptr<StateWakes> wakes,
                                 std::shared_ptr<ObserverTask> task)
    : replica_states_(std::move(states)),
      wakes_(std::move(wakes)),
      observer_task_(std::move(task)) {}

Result<ReplicaObserver> ReplicaObserver::start(async::Runtime& runtime, std::string bucket_path,
                                               std::string bucket_key) {
  auto reader = TRY(Bucket::open_replica_reader(bucket_path, bucket_key));
  auto changes = subscribe_bucket_changes(bucket_path);
  // Armed before the first read below, so a change between that read and the task's start still
  // wakes the task.
  auto wait = changes->waiter();

  auto [folder, name] = TRY(folder_and_name(bucket_path));
  auto events = std::make_shared<FileEvents>();
  auto watcher =
      TRY(Watcher::start(file_handler({name, name + "-wal", name + "-shm"}, changes, events)));
  TRY(watcher.watch(folder));

  auto first = TRY(reader.replica_state());
  auto [sender, receiver] = async::watch::channel(std::move(first));
  auto wakes = std::make_shared<StateWakes>();
  auto task = runtime.spawn(observe_replica(std::move(reader), std::move(sender), wakes,
                                            std::move(changes), std::move(wait), std::move(events),
                                            std::move(bucket_path), std::move(bucket_key)));
  return ReplicaObserver(
      std::move(receiver), std::move(wakes),
      std::make_shared<ObserverTask>(ObserverTask{std::move(watcher), std::move(task)}));
}

void ReplicaObserver::attach_writes(async::JoinHandle<void> task) {
  writes_task_ = std::make_shared<ObserverTask>(ObserverTask{std::nullopt, std::move(task)});
}

void ReplicaObserver::attach_relay(async::JoinHandle<void> task) {
  relay_task_ = std::make_shared<ObserverTask>(ObserverTask{std::nullopt, std::move(task)});
}

// Ends the tasks one after another: each has finished before the next is aborted, and the
// observing task goes last. Tasks that were not attached are skipped.
async::Task<void> ReplicaObserver::stop() const {
  for (const auto* kept : {&relay_task_, &writes_task_, &observer_task_}) {
    if (*kept) co_await (*kept)->task.abort_and_wait();
  }
}

async::watch::Receiver<ReplicaState> ReplicaObserver::subscribe() const {
  auto receiver = replica_states_;
  // Marks only this copy; the kept receiver's own mark stays as it was.
  receiver.get_and_mark_seen();
  return receiver;
}

}  // namespace zarno::server
