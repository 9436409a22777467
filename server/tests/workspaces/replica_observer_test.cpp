#include "server/src/workspaces/replica_observer.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/src/async/clock.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/tests/workspaces/observer_fixture.hpp"

namespace zarno::server::testing {
namespace {

using namespace std::chrono_literals;

class ReplicaObserverTest : public BucketTasks {
 protected:
  ReplicaObserver start() { return must(ReplicaObserver::start(runtime_, path(), "key")); }
  std::int64_t revision(const ReplicaState& state) { return std::stoll(state.revision); }
};

TEST_F(ReplicaObserverTest, ACommitPublishesOneNewState) {
  auto observer = start();
  auto states = observer.subscribe();
  const auto first = states.get_and_mark_seen();

  rename_thread("one");
  ASSERT_TRUE(changes_within(states, 5s));
  EXPECT_EQ(revision(states.get_and_mark_seen()), revision(first) + 1);
  EXPECT_FALSE(changes_within(states, 300ms));

  auto late = observer.subscribe();
  EXPECT_FALSE(late.has_changed());
  EXPECT_EQ(late.get_and_mark_seen(), states.get_and_mark_seen());
}

TEST_F(ReplicaObserverTest, ABurstOfCommitsEndsInTheLastState) {
  auto observer = start();
  auto states = observer.subscribe();
  for (int i = 0; i < 10; ++i) rename_thread(std::to_string(i));
  const auto last = must(open().replica_state());
  for (int published = 0; states.get_and_mark_seen() != last; ++published) {
    ASSERT_LT(published, 10);
    ASSERT_TRUE(changes_within(states, 5s));
  }
}

TEST_F(ReplicaObserverTest, AChangeOutsideTheReplicaPublishesNothing) {
  auto observer = start();
  auto states = observer.subscribe();
  open().record_problem("test", std::nullopt, std::nullopt, "not part of the replica");
  EXPECT_FALSE(changes_within(states, 300ms));
}

TEST_F(ReplicaObserverTest, AWriterThatFiresNoNotificationIsSeenThroughTheFiles) {
  auto observer = start();
  auto states = observer.subscribe();
  // A plain statement outside the store's commit step, as another process would write.
  must(open().connection().run("INSERT INTO thread_name(thread, name) VALUES ('t', 'outside')"));
  ASSERT_TRUE(changes_within(states, 5s));
}

TEST_F(ReplicaObserverTest, ABareFileNameInTheCurrentFolderStarts) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  auto observer = ReplicaObserver::start(runtime_, "zarno.db", "key");
  std::filesystem::current_path(before);
  ASSERT_TRUE(observer) << observer.error().full();
  auto states = observer->subscribe();
  rename_thread("bare");
  EXPECT_TRUE(changes_within(states, 5s));
}

TEST_F(ReplicaObserverTest, AFailedReadClosesTheChannelAndLeavesAProblem) {
  auto observer = start();
  auto states = observer.subscribe();
  auto bucket = open();
  must(bucket.connection().run_script("DROP TABLE replica_state"));
  EXPECT_FALSE(changes_within(states, 5s));
  EXPECT_TRUE(states.closed());
  std::vector<std::string> places;
  for (int tries = 0; places.empty() && tries < 50; ++tries) {
    places = must(bucket.connection().query<std::string>(
        "SELECT place || ' ' || substr(reason, 1, 9) FROM problems"));
    if (places.empty()) usleep(20'000);
  }
  EXPECT_EQ(places, std::vector<std::string>{"replica observer:"});
}

TEST_F(ReplicaObserverTest, DroppingTheLastCopyStopsTheObserverAndItsDrain) {
  struct Flag {
    std::atomic<bool>* stopped;
    ~Flag() { *stopped = true; }
  };
  std::atomic<bool> drain_stopped = false;
  auto drain = [](std::shared_ptr<async::Notifier> wakeup,
                  std::atomic<bool>* stopped) -> async::Task<void> {
    Flag flag{stopped};
    for (;;) co_await wakeup->waiter();
  };

  std::optional<ReplicaObserver> observer = start();
  observer->attach_writes(runtime_.spawn(drain(observer->write_wakeup(), &drain_stopped)));
  auto states = observer->subscribe();
  {
    auto copy = *observer;
    observer.reset();
    rename_thread("still watched");
    EXPECT_TRUE(changes_within(states, 5s));
  }
  EXPECT_FALSE(changes_within(states, 5s));
  EXPECT_TRUE(states.closed());
  for (int tries = 0; !drain_stopped && tries < 100; ++tries) usleep(10'000);
  EXPECT_TRUE(drain_stopped);
}

TEST_F(ReplicaObserverTest, WorkspaceCopiesShareTheWakeUpAndTheStates) {
  auto workspace =
      must(Workspace::start(runtime_, path(), "key", SyncControl::device(), std::nullopt));
  auto copy = workspace;  // NOLINT(performance-unnecessary-copy-initialization): copies are tested
  auto wait = workspace.observer.write_wakeup()->waiter();
  copy.wake_writes();
  EXPECT_TRUE(wait.woken());

  auto states = workspace.observer.subscribe();
  // Each open is a connection of its own: one holding a write does not stop another reading.
  {
    auto writer = must(copy.open());
    auto write = must(writer.begin_write());
    EXPECT_TRUE(must(workspace.open()).replica_state());
  }
  rename_thread("shared");
  EXPECT_TRUE(changes_within(states, 5s));
}

TEST_F(ReplicaObserverTest, AQuietObserverSetsNoTimer) {
  auto clock = std::make_shared<async::ManualClock>();
  async::Runtime manual({.name = "observer", .threads = 1, .clock = clock});
  auto observer = must(ReplicaObserver::start(manual, path(), "key"));
  auto states = observer.subscribe();
  // A file event leaves one short timer for the read that follows it, and nothing after that. On
  // a loaded machine the first read may come before the commit shows, and the follow-up finds it.
  must(open().connection().run("INSERT INTO thread_name(thread, name) VALUES ('t', 'outside')"));
  ASSERT_TRUE(runtime_.block_on(async::timeout(5s, clock->until_sleepers(1))));
  clock->advance(1s);
  ASSERT_TRUE(changes_within(states, 5s));
  // Later file events of the same write (its log, the closing connection's checkpoint) may each
  // leave a short timer of their own, as late as the machine's load makes them; none comes back
  // once they have run, as a polling timer would.
  usleep(100'000);
  for (int i = 0; i < 5 && clock->sleepers() > 0; ++i) {
    clock->advance(1s);
    usleep(100'000);
  }
  EXPECT_EQ(clock->sleepers(), 0u);
}

TEST_F(ReplicaObserverTest, ACommitThatBecomesVisibleAfterItsFileEventIsStillSeen) {
  auto clock = std::make_shared<async::ManualClock>();
  async::Runtime manual({.name = "observer", .threads = 1, .clock = clock});
  auto observer = must(ReplicaObserver::start(manual, path(), "key"));
  auto states = observer.subscribe();
  usleep(100'000);
  clock->advance(1s);
  usleep(100'000);

  // Links to the same files in another folder let a writer change the bucket without an event
  // in the watched folder, as when another process's commit shows only after its file event.
  const auto elsewhere = dir_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  for (auto name : {"zarno.db", "zarno.db-wal", "zarno.db-shm"}) {
    std::filesystem::create_hard_link(dir_ / name, elsewhere / name);
  }
  std::filesystem::last_write_time(dir_ / "zarno.db-wal",
                                   std::filesystem::file_time_type::clock::now());
  ASSERT_TRUE(runtime_.block_on(async::timeout(5s, clock->until_sleepers(1))));
  EXPECT_FALSE(states.has_changed());
  auto hidden = must(Bucket::open((elsewhere / "zarno.db").string(), "key"));
  must(hidden.connection().run("INSERT INTO thread_name(thread, name) VALUES ('t', 'late')"));
  EXPECT_FALSE(changes_within(states, 200ms));

  clock->advance(1s);
  EXPECT_TRUE(changes_within(states, 5s));
}

TEST_F(ReplicaObserverTest, OnlyChangesOfTheBucketsOwnFilesCount) {
  auto clock = std::make_shared<async::ManualClock>();
  async::Runtime manual({.name = "observer", .threads = 1, .clock = clock});
  auto observer = must(ReplicaObserver::start(manual, path(), "key"));
  // A counted file event is followed by a timed read; so a timer tells that it counted. Reading
  // the first state may itself have touched the bucket's files.
  usleep(100'000);
  clock->advance(1s);
  usleep(100'000);
  ASSERT_EQ(clock->sleepers(), 0u);
  std::ofstream(dir_ / "other.txt") << "x";
  std::filesystem::rename(dir_ / "other.txt", dir_ / "zarno.db-journal");
  std::filesystem::remove(dir_ / "zarno.db-journal");
  usleep(200'000);
  EXPECT_EQ(clock->sleepers(), 0u);

  std::filesystem::last_write_time(dir_ / "zarno.db-wal",
                                   std::filesystem::file_time_type::clock::now());
  EXPECT_TRUE(runtime_.block_on(async::timeout(5s, clock->until_sleepers(1))));
}

// Followers are woken a turn at a time, so that a crowd of streams never takes every worker at
// once, and each of them in the end.
TEST(StateWakes, FollowersAreWokenATurnApartAndEveryOneInTheEnd) {
  auto clock = std::make_shared<async::ManualClock>();
  async::Runtime manual({.name = "wakes", .threads = 1, .clock = clock});
  async::Runtime test({.name = "test", .threads = 1});
  StateWakes wakes;
  constexpr std::size_t kFollowers = 2 * StateWakes::kPerTurn + 1;
  std::atomic<std::size_t> woken = 0;
  std::vector<async::JoinHandle<void>> waiting;
  std::vector<std::shared_ptr<async::Notify>> followers;
  for (std::size_t i = 0; i < kFollowers; ++i) {
    followers.push_back(wakes.follow());
    waiting.push_back(manual.spawn([](std::shared_ptr<async::Notify> wake,
                                      std::atomic<std::size_t>& count) -> async::Task<void> {
      co_await wake->notified();
      ++count;
    }(followers.back(), woken)));
  }
  const auto woken_after_turn = [&] {
    for (int i = 0; i < 500 && clock->sleepers() == 0 && woken < kFollowers; ++i) usleep(10'000);
    usleep(50'000);
    return woken.load();
  };

  const auto joined = [](async::JoinHandle<void> task) -> async::Task<void> {
    co_await std::move(task);
  };
  auto round = manual.spawn(wakes.wake_paced());
  EXPECT_EQ(woken_after_turn(), StateWakes::kPerTurn);
  clock->advance(StateWakes::kTurn);
  EXPECT_EQ(woken_after_turn(), 2 * StateWakes::kPerTurn);
  clock->advance(StateWakes::kTurn);
  ASSERT_TRUE(test.block_on(async::timeout(5s, joined(std::move(round)))));
  for (auto& one : waiting) ASSERT_TRUE(test.block_on(async::timeout(5s, joined(std::move(one)))));
  EXPECT_EQ(woken, kFollowers);

  // A follower that is gone is passed over; one busy when woken finds the wake kept.
  followers.resize(1);
  ASSERT_TRUE(test.block_on(async::timeout(5s, joined(manual.spawn(wakes.wake_paced())))));
  EXPECT_TRUE(test.block_on(async::timeout(5s, followers.front()->notified())));
}

}  // namespace
}  // namespace zarno::server::testing
