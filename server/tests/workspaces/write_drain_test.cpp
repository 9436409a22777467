#include "server/src/workspaces/write_drain.hpp"

#include <format>
#include <mutex>
#include <thread>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/clock.hpp"
#include "server/src/provider/mock_provider.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/tests/support/replica_fixture.hpp"
#include "server/tests/workspaces/observer_fixture.hpp"

namespace zarno::server::testing {
namespace {

using namespace std::chrono_literals;
using namespace provider;
using Outcomes = std::vector<std::pair<std::string, WriteBackOutcome>>;

// A provider stand-in that logs each batch and answers as the test says; by default it confirms
// every item as the mock provider does.
struct Provider {
  // Guards the batches, since the drain may call from a worker thread while the test counts.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::vector<WriteBackItem>>> batches;
  // Runs without the mutex held. Tests replace it before the drain that should use it starts.
  std::function<Result<Outcomes>(const std::string&, const std::vector<WriteBackItem>&)> answer =
      [](const std::string&, const std::vector<WriteBackItem>& items) -> Result<Outcomes> {
    Outcomes outcomes;
    for (const auto& item : items) {
      // The id is left empty; the outcomes stand in the order of the items.
      outcomes.emplace_back("", Confirmed{mock_confirmation(item.provider_ref, item.action)});
    }
    return outcomes;
  };
  async::Notifier called;
  // When set, every call is logged and then never answered.
  bool stall = false;
  async::Notifier never;

  // The function keeps a pointer to this provider, which must outlive every drain that uses it.
  BatchWriter writer() {
    return [this](AccountRecord account,
                  std::vector<WriteBackItem> items) -> async::Task<Result<Outcomes>> {
      Result<Outcomes> outcomes = answer(account.name, items);
      {
        std::lock_guard hold(mutex);
        batches.emplace_back(account.name, std::move(items));
      }
      // Comes after the batch is logged, so that a woken until_calls finds the new count.
      called.notify_all();
      while (stall) co_await never.waiter();
      co_return outcomes;
    };
  }
  std::size_t calls() {
    std::lock_guard hold(mutex);
    return batches.size();
  }
  async::Task<void> until_calls(std::size_t count) {
    for (;;) {
      // The waiter is taken before the count is read. The other way round, a call landing between
      // the two would wake nobody and the wait could hang.
      auto wait = called.waiter();
      if (calls() >= count) co_return;
      co_await wait;
    }
  }
};

class WriteDrainTest : public BucketTasks {
 protected:
  // Account a holds m1 and m2 over IMAP, account b holds m3 over JMAP, so a pass can meet one
  // account or two and both forms of handle.
  void SetUp() override {
    for (auto name : {"a", "b"}) {
      must(prepared_.upsert_account({.name = name, .email = std::format("{}@x", name)}));
    }
    add_message("m1", "a", Imap{"INBOX", 1, 9});
    add_message("m2", "a", Imap{"INBOX", 2, 9});
    add_message("m3", "b", Jmap{"e3"});
  }

  void add_message(std::string_view id, std::string_view account, ProviderRef handle) {
    server::testing::store_held(prepared_, id, account, handle);
  }

  // Only stores the write; a drain that is already waiting needs a wake-up as well.
  void queue(std::string_view id, WriteAction action) {
    must(prepared_.queue_hosted_write_back(id, action));
  }
  // Gives one line per write in queue order, such as m1 mark_read ["INBOX",1,9].
  std::vector<std::string> queued() {
    return must(
        prepared_.connection().query<std::string>("SELECT message_id || ' ' || kind || ' ' || "
                                                  "provider_ref FROM provider_writes ORDER BY id"));
  }
  // Gives one line per problem, with "-" where the status or the code is null.
  std::vector<std::string> problems() {
    return must(prepared_.connection().query<std::string>(
        "SELECT place || ' ' || ifnull(status, '-') || ' ' || ifnull(code, '-') || ' ' || reason "
        "FROM problems ORDER BY rowid"));
  }

  // Runs a single pass to its end on the test's thread, which is why tests may read the batches
  // afterwards without the mutex.
  DrainOutcome pass() {
    return runtime_.block_on(
        drain_once(path(), "key", hub_, provider_.writer(), kDrainRetryCap, wakeup_, reported_));
  }
  // False for a pass that found nothing to do, whichever value is asked for.
  static bool worked(const DrainOutcome& outcome, bool batch_failed) {
    auto* worked = std::get_if<DrainWorked>(&outcome);
    return worked && worked->batch_failed == batch_failed;
  }

  SyncControl hub_ = SyncControl::device();
  std::shared_ptr<async::Notifier> wakeup_ = std::make_shared<async::Notifier>();
  // Kept from pass to pass, as it is what lets a repeated failure be recognised.
  std::shared_ptr<ReportedFailures> reported_ = std::make_shared<ReportedFailures>();
  Provider provider_;
};

TEST_F(WriteDrainTest, FlagChangesOfAMovedMessageFollowItsNewHandle) {
  queue("m1", MarkRead{});
  queue("m1", Move{"Receipts"});
  queue("m2", MarkRead{});

  EXPECT_TRUE(worked(pass(), false));
  EXPECT_TRUE(hub_.snapshot().writing);
  ASSERT_EQ(provider_.batches.size(), 1u);
  // The move of m1 goes first although its mark_read was queued earlier, and the mark_read is held
  // back because the move changes the handle. The write for m2 is not held up and shares the
  // batch.
  EXPECT_EQ(provider_.batches[0].second,
            (std::vector<WriteBackItem>{{"m1", Imap{"INBOX", 1, 9}, Move{"Receipts"}},
                                        {"m2", Imap{"INBOX", 2, 9}, MarkRead{}}}));
  // The confirmed move has rewritten the handle of the waiting write from INBOX to Receipts, and
  // the second pass sends it with that handle.
  EXPECT_EQ(queued(), std::vector<std::string>{R"(m1 mark_read ["Receipts",1,9])"});

  EXPECT_TRUE(worked(pass(), false));
  EXPECT_EQ(provider_.batches.at(1).second,
            (std::vector<WriteBackItem>{{"m1", Imap{"Receipts", 1, 9}, MarkRead{}}}));
  EXPECT_TRUE(std::holds_alternative<DrainIdle>(pass()));
  EXPECT_EQ(problems(), std::vector<std::string>{});
}

TEST_F(WriteDrainTest, OneFailingAccountHoldsUpNoOther) {
  queue("m1", MarkRead{});
  queue("m3", Pin{});
  // This write belongs to an account the bucket does not have. The pass drops it without calling
  // the provider or recording a problem: there are two batches, for a and b, and only m1 is left
  // queued.
  must(prepared_.connection().run(
      "INSERT INTO provider_writes(account, message_id, kind, provider_ref) "
      "VALUES ('gone', 'm9', 'mark_read', '\"e9\"')"));
  provider_.answer = [](const std::string& account,
                        const std::vector<WriteBackItem>& items) -> Result<Outcomes> {
    if (account == "a") return fail(Error("connection refused").context("log in"));
    return Outcomes{{"", Confirmed{mock_confirmation(items[0].provider_ref, items[0].action)}}};
  };

  EXPECT_TRUE(worked(pass(), true));
  EXPECT_EQ(provider_.batches.size(), 2u);
  EXPECT_EQ(queued(), std::vector<std::string>{R"(m1 mark_read ["INBOX",1,9])"});
  // The context added to the error stands before its message in the recorded reason.
  EXPECT_EQ(problems(), std::vector<std::string>{"a - - log in: connection refused"});
}

TEST_F(WriteDrainTest, AnAccountThatKeepsFailingAlikeIsReportedOnceUntilItChanges) {
  queue("m1", MarkRead{});
  std::string failure = "connection refused";
  provider_.answer = [&](const std::string&,
                         const std::vector<WriteBackItem>& items) -> Result<Outcomes> {
    if (!failure.empty()) return fail(failure);
    return Outcomes{{"", Confirmed{mock_confirmation(items[0].provider_ref, items[0].action)}}};
  };
  // Three passes fail with the same text and leave one problem; a different text below adds one
  // more.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(worked(pass(), true));
  EXPECT_EQ(problems(), std::vector<std::string>{"a - - connection refused"});

  failure = "login refused";
  EXPECT_TRUE(worked(pass(), true));
  EXPECT_TRUE(worked(pass(), true));
  // A success in between makes the next failure news again.
  failure.clear();
  EXPECT_TRUE(worked(pass(), false));
  // The earlier success emptied the queue, so a new write is needed for the next pass to have
  // something to fail on.
  queue("m2", MarkRead{});
  failure = "login refused";
  EXPECT_TRUE(worked(pass(), true));
  EXPECT_EQ(problems(), (std::vector<std::string>{"a - - connection refused", "a - - login refused",
                                                  "a - - login refused"}));
}

TEST_F(WriteDrainTest, RefusedWritesLeaveTheQueueWithAProblemAndMissingOutcomesStay) {
  queue("m1", MarkRead{});
  queue("m2", Delete{});
  queue("m3", Pin{});
  // The message and its queued write both move to account a, so that one batch holds all three
  // writes.
  must(prepared_.connection().run("UPDATE messages SET account = 'a' WHERE message_id = 'm3'"));
  must(prepared_.connection().run("UPDATE provider_writes SET account = 'a'"));
  provider_.answer = [](const std::string&, const std::vector<WriteBackItem>&) -> Result<Outcomes> {
    // Nothing is said about m3. The two refusals are final: their writes leave the queue and are
    // recorded with status 502 or 409, while m3 stays queued and makes the batch count as failed.
    return Outcomes{{"m1", Unconfirmed{"flag not seen"}},
                    {"m2", StaleHandle{"stale IMAP handle for mailbox INBOX"}}};
  };

  // The unanswered write waits for the back-off, as after a failed call.
  EXPECT_TRUE(worked(pass(), true));
  EXPECT_EQ(queued(), std::vector<std::string>{R"(m3 pin "e3")"});
  EXPECT_EQ(problems(),
            (std::vector<std::string>{"m1 502 provider_unconfirmed flag not seen",
                                      "m2 409 stale_handle stale IMAP handle for mailbox INBOX"}));
}

TEST_F(WriteDrainTest, LeftoverWritesGoOutAtStartAndTheIdleDrainWaitsForAWakeUp) {
  queue("m1", MarkRead{});
  // Subscribed before the drain starts, so that its first change of the writing flag is not
  // missed.
  auto status = hub_.subscribe();
  auto task = runtime_.spawn(drain_writes(path(), "key", hub_, wakeup_, provider_.writer()));

  ASSERT_TRUE(changes_within(status, 5s));
  EXPECT_TRUE(status.get_and_mark_seen().writing);
  ASSERT_TRUE(changes_within(status, 5s));
  EXPECT_FALSE(status.get_and_mark_seen().writing);
  EXPECT_EQ(queued(), std::vector<std::string>{});
  EXPECT_EQ(provider_.calls(), 1u);

  queue("m2", MarkRead{});
  // Queueing alone starts nothing: the idle drain does not poll, and the write goes out after the
  // wake-up.
  EXPECT_FALSE(changes_within(status, 200ms));
  wakeup_->notify_all();
  ASSERT_TRUE(runtime_.block_on(async::timeout(5s, provider_.until_calls(2))));
  EXPECT_EQ(provider_.calls(), 2u);
}

TEST_F(WriteDrainTest, MockModeConfirmsEveryWrite) {
  queue("m1", Move{"Receipts"});
  queue("m3", Pin{});
  auto outcome = runtime_.block_on(
      drain_once(path(), "key", hub_, mock_batch_writer(), kDrainRetryCap, wakeup_, reported_));
  EXPECT_TRUE(worked(outcome, false));
  EXPECT_EQ(queued(), std::vector<std::string>{});
  EXPECT_EQ(problems(), std::vector<std::string>{});
}

TEST_F(WriteDrainTest, StoppingTheObserverAbandonsTheCallAndKeepsTheWrites) {
  queue("m1", MarkRead{});
  provider_.stall = true;
  std::optional<Workspace> workspace =
      must(Workspace::start(runtime_, path(), "key", hub_, provider_.writer()));
  // The call is logged before it stalls, so this returns while the drain is still waiting for an
  // answer.
  ASSERT_TRUE(runtime_.block_on(async::timeout(5s, provider_.until_calls(1))));
  EXPECT_TRUE(hub_.snapshot().writing);

  auto status = hub_.subscribe();
  // Drops the only copy of the workspace, and with it the observer that keeps the drain running.
  workspace.reset();
  ASSERT_TRUE(changes_within(status, 5s));
  EXPECT_FALSE(status.get_and_mark_seen().writing);
  // An abandoned call has no known outcome, so the write stays queued for a later drain.
  EXPECT_EQ(queued(), std::vector<std::string>{R"(m1 mark_read ["INBOX",1,9])"});
}

// Runs the drain on a clock that moves only when a test advances it, so that waits can be measured
// without real time passing.
class WriteDrainBackOff : public WriteDrainTest {
 protected:
  // Declared before the runtime, whose initializer takes it.
  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  async::Runtime manual_{{.name = "drain", .threads = 1, .clock = clock_}};
};

// The first wait is over after 1 s. The second outlasts 1 s and is cut short by the wake-up. The
// third outlasts 3 s and is over at 4 s, so the wake-up did not set the growth back. The counts 2,
// 3 and 4 are the calls seen at those points.
TEST_F(WriteDrainBackOff, FailedPassesWaitLongerEachTimeAndAWakeUpCutsAWaitShort) {
  queue("m1", MarkRead{});
  provider_.answer = [](const std::string&, const std::vector<WriteBackItem>&) -> Result<Outcomes> {
    return fail("unreachable");
  };
  // The fixture comes as an argument, which the coroutine keeps in its own frame; a capture would
  // live in the lambda object instead.
  auto scenario = [](auto* test) -> async::Task<std::vector<std::size_t>> {
    auto& clock = *test->clock_;
    std::vector<std::size_t> calls;
    auto drain = async::spawn(
        drain_writes(test->path(), "key", test->hub_, test->wakeup_, test->provider_.writer()));
    co_await test->provider_.until_calls(1);
    // The clock may move only once the drain has set its timer. A timer set after the advance
    // would start from the later time and not yet be due.
    co_await clock.until_sleepers(1);
    clock.advance(1s);
    co_await test->provider_.until_calls(2);
    co_await clock.until_sleepers(1);
    clock.advance(1s);
    co_await async::yield_now();
    calls.push_back(test->provider_.calls());
    test->wakeup_->notify_all();
    co_await test->provider_.until_calls(3);
    co_await clock.until_sleepers(1);
    clock.advance(3s);
    co_await async::yield_now();
    calls.push_back(test->provider_.calls());
    clock.advance(1s);
    co_await test->provider_.until_calls(4);
    calls.push_back(test->provider_.calls());
    // Waits until the drain has really ended, so that it no longer uses the fixture and the
    // writing flag can be checked below.
    co_await drain.abort_and_wait();
    co_return calls;
  };
  EXPECT_EQ(manual_.block_on(scenario(this)), (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_FALSE(hub_.snapshot().writing);
}

TEST_F(WriteDrainBackOff, AnIdleDrainSetsNoTimer) {
  auto scenario = [](auto* test) -> async::Task<std::size_t> {
    auto status = test->hub_.subscribe();
    auto drain = async::spawn(
        drain_writes(test->path(), "key", test->hub_, test->wakeup_, test->provider_.writer()));
    test->queue("m1", MarkRead{});
    test->wakeup_->notify_all();
    co_await test->provider_.until_calls(1);
    // Both conditions are needed: the flag is also false before the drain has picked the write up.
    while (status.get_and_mark_seen().writing || !test->queued().empty()) {
      co_await status.changed();
    }
    // A real pause, run through async::blocking to leave the runtime's one thread free, so that a
    // drain that did set a timer would have the time to do so.
    co_await async::blocking([] { std::this_thread::sleep_for(100ms); });
    const auto sleepers = test->clock_->sleepers();
    co_await drain.abort_and_wait();
    co_return sleepers;
  };
  EXPECT_EQ(manual_.block_on(scenario(this)), 0u);
}

}  // namespace
}  // namespace zarno::server::testing
