/*
 * Checks how mail arrivals become desktop notifications, first by calling collect directly on a
 * bucket, then through the running loop, and last for clicks on what was shown. The loop tests
 * announce arrivals on a hub, move a manual clock past the gathering time and read what the
 * delivery callback recorded. Each of them must wait until the loop sleeps before moving the
 * clock, and must drop the hub before joining the loop, since closing the arrivals is what lets it
 * end.
 */
#include "src/engine/notifications.hpp"

#include <atomic>
#include <future>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "src/engine/app.hpp"

namespace zarno::notifications {
namespace {

using namespace std::chrono_literals;

// A message from `from` in the conversation keyed `thread`; received unless `sent`.
server::NormalizedMessage message(std::string id, std::string thread, std::string from = "x@x",
                                  bool sent = false) {
  server::NormalizedMessage message;
  message.message_id = std::move(id);
  message.account = "a";
  message.from_addr = std::move(from);
  message.to_addrs = {"me@example.org"};
  message.subject = "About " + thread;
  message.date = 1;
  message.body_text = "hello";
  message.raw_size = 100;
  // Thread, direction and folder are carried as tags, so message("m-a", "a") is tagged thread:a
  // and dir:received.
  message.tags = {"thread:" + thread, sent ? "dir:sent" : "dir:received", "account:a",
                  "folder:INBOX"};
  return message;
}

server::Arrival mail(std::vector<std::string> ids) {
  return {.body = server::Arrival::Mail{std::move(ids)}};
}

// Flattens each notification to "title | body | data", so that whole lists can be compared and
// printed at once.
std::vector<std::string> shown(const std::vector<Notification>& notifications) {
  std::vector<std::string> texts;
  texts.reserve(notifications.size());
  for (const auto& n : notifications) {
    texts.push_back(std::format("{} | {} | {}", n.title, n.body, json::write(n.data)));
  }
  return texts;
}

// A workspace copy with new senders' mail, which lands in "requests".
struct Gathering : ::testing::Test {
  TempDir dir;
  std::string path = (dir / "zarno.db").string();
  server::Bucket bucket = must(server::Bucket::open(path, "device"));

  void add(std::vector<server::NormalizedMessage> messages) {
    for (auto& m : messages) must(bucket.upsert_pulled(std::move(m)));
  }
  void notify_views(std::string_view views) {
    // The views are spliced in as raw JSON, so they must be valid JSON themselves; the doubled
    // braces are format's escape for single ones. The text ["requests"] gives
    // {"notify_views":["requests"]}.
    must(bucket.set_settings(json::parse(std::format(R"({{"notify_views":{}}})", views)).value()));
  }
};

TEST_F(Gathering, FiveNewThreadsGiveThreeNotificationsAndASummary) {
  notify_views(R"(["requests"])");
  std::vector<std::string> ids;
  for (auto thread : {"t1", "t2", "t3", "t4", "t5"}) {
    add({message(std::string("m-") + thread, thread)});
    ids.push_back(std::string("m-") + thread);
  }
  // Both arrivals are gathered together: 2 + 3 threads make five, of which three get their own
  // notification and the other two share the summary.
  auto notifications =
      must(collect(bucket, {mail({ids[0], ids[1]}), mail({ids[2], ids[3], ids[4]})}));
  ASSERT_EQ(notifications.size(), 4u);
  EXPECT_EQ(notifications[0].title, "x@x");
  // The messages share one date, so the test does not assume which thread comes first. It derives
  // the subject from the id instead: "m-t3" without its first two characters is "t3", giving
  // "About t3".
  EXPECT_EQ(notifications[0].body,
            "About " + std::string(notifications[0].data.at("message_id").as_string()).substr(2));
  EXPECT_EQ(notifications[3].title, "2 more in Requests");
  EXPECT_EQ(notifications[3].body, "");
  std::set<std::string> seen;
  for (const auto& n : notifications) seen.insert(std::string(n.data.at("message_id").as_string()));
  // The summary also carries a message id, and it differs from the three already shown.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Gathering, OnlyChosenViewsAndReceivedUnreadMailNotify) {
  add({message("m-a", "a", "  "), message("m-s", "s", "me@example.org", true),
       message("m-r", "r")});
  must(bucket.mark_seen("m-r"));
  const std::vector batch{mail({"m-a", "m-s", "m-r"})};
  // Without a choice only "inbox" notifies, and new senders wait in "requests".
  EXPECT_TRUE(must(collect(bucket, batch)).empty());
  notify_views("[]");
  EXPECT_TRUE(must(collect(bucket, batch)).empty());
  // The number 5 is not a view name; it must be passed over without spoiling the names beside it.
  notify_views(R"(["requests", "inbox", 5])");
  EXPECT_EQ(shown(must(collect(bucket, batch))),
            std::vector<std::string>{R"(Unknown sender | About a | {"message_id":"m-a"})"});
}

// The loop on a runtime whose clock the test moves, delivering into a list.
struct Loop : ::testing::Test {
  TempDir dir;
  std::string path = (dir / "zarno.db").string();
  std::shared_ptr<async::ManualClock> clock = std::make_shared<async::ManualClock>();
  // Uses the clock, so it has to be declared after it.
  async::Runtime engine{{.name = "engine", .threads = 1, .clock = clock}};
  // Optional so that a test can destroy the hub and thereby close the arrivals.
  std::optional<server::SyncControl> hub = server::SyncControl::device();
  std::mutex mutex;
  std::vector<std::vector<std::string>> batches;
  std::atomic<int> deliveries = 0;
  std::shared_future<void> held;  // when valid, the first delivery waits for it

  async::JoinHandle<void> start(std::string bucket_path) {
    // The arrivals are subscribed to here, before start returns, and not when the task first runs.
    auto handle = engine.spawn(
        run(std::move(bucket_path), hub->arrivals(), [this](std::vector<Notification> list) {
          {
            std::lock_guard hold(mutex);
            batches.push_back(shown(list));
          }
          // The count rises after the batch is stored, so a test that sees the new count can read
          // that batch. It also rises before the wait, so a test can tell that the loop is held.
          // The wait blocks the engine's only thread, but outside the lock.
          if (++deliveries == 1 && held.valid()) held.wait();
        }));
    return handle;
  }
  // Gives up silently after about 500 × 5 ms = 2.5 s of real time, so callers must check the count
  // themselves.
  void wait_for_deliveries(int count) {
    for (int i = 0; i < 500 && deliveries.load() < count; ++i) std::this_thread::sleep_for(5ms);
  }
  // Without this wait the clock could move before the loop sets its timer, and the timer would
  // then run from the later time.
  void wait_for_sleeper() { engine.block_on(clock->until_sleepers(1)); }
};

TEST_F(Loop, ArrivalsWithinTwoSecondsAreGatheredOnceAfterTheFirst) {
  {
    auto bucket = must(server::Bucket::open(path, "device"));
    must(bucket.set_settings(json::parse(R"({"notify_views":["requests"]})").value()));
    for (auto thread : {"a", "b", "c"})
      must(bucket.upsert_pulled(message(std::string("m-") + thread, thread)));
  }
  auto loop = start(path);
  hub->announce(mail({"m-a"}));
  wait_for_sleeper();
  clock->advance(1s);
  hub->announce(mail({"m-b"}));
  hub->announce(mail({"m-c"}));
  // The clock now stands at 1 s + 999 ms = 1999 ms, one short of the limit. The arrivals at 1 s
  // must not restart the wait, or delivery would come at 3 s.
  clock->advance(999ms);
  EXPECT_EQ(deliveries.load(), 0);
  clock->advance(1ms);
  for (int i = 0; i < 500 && deliveries.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(deliveries.load(), 1);
  EXPECT_EQ(batches[0].size(), 3u) << testing::PrintToString(batches[0]);
  hub.reset();
  engine.block_on(loop.join());
}

TEST_F(Loop, AStoreFailureIsPrintedAndTheLoopGoesOn) {
  // This directory does not exist yet, so the store cannot be opened for the first batch.
  const auto later = dir / "later";
  auto loop = start((later / "zarno.db").string());
  hub->announce(mail({"m-a"}));
  wait_for_sleeper();
  clock->advance(2s);
  // Waits for the first timer to leave the clock, so that the next wait_for_sleeper can only be
  // met by the second batch's timer.
  for (int i = 0; i < 500 && clock->sleepers() > 0; ++i) std::this_thread::sleep_for(5ms);
  // The copy's store appears; the next batch is shown.
  std::filesystem::create_directories(later);
  {
    auto bucket = must(server::Bucket::open((later / "zarno.db").string(), "device"));
    must(bucket.set_settings(json::parse(R"({"notify_views":["requests"]})").value()));
    must(bucket.upsert_pulled(message("m-a", "a")));
  }
  hub->announce(mail({"m-a"}));
  wait_for_sleeper();
  clock->advance(2s);
  for (int i = 0; i < 500 && deliveries.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(deliveries.load(), 1);
  hub.reset();
  engine.block_on(loop.join());
}

TEST_F(Loop, ArrivalsLostWhileShowingArePrintedAndTheLoopGoesOn) {
  {
    auto bucket = must(server::Bucket::open(path, "device"));
    must(bucket.set_settings(json::parse(R"({"notify_views":["requests"]})").value()));
    for (auto thread : {"a", "b"})
      must(bucket.upsert_pulled(message(std::string("m-") + thread, thread)));
  }
  std::promise<void> release;
  held = release.get_future().share();
  auto loop = start(path);
  hub->announce(mail({"m-a"}));
  wait_for_sleeper();
  clock->advance(2s);
  wait_for_deliveries(1);
  ASSERT_EQ(deliveries.load(), 1);
  // The loop is busy showing; more arrive than the broadcast keeps.
  platform::LogCapture log;
  // Ten more than the broadcast holds, so the ten oldest are dropped while the loop is held.
  for (std::size_t i = 0; i < server::SyncControl::kArrivalCapacity + 10; ++i) {
    hub->announce(mail({"m-b"}));
  }
  release.set_value();
  wait_for_sleeper();
  clock->advance(2s);
  wait_for_deliveries(2);
  EXPECT_EQ(deliveries.load(), 2);
  EXPECT_THAT(log.take(), testing::HasSubstr("notification: missed 10 arrivals\n"));
  // The surviving arrivals all name m-b, yet they give a single notification.
  EXPECT_EQ(batches.back(), std::vector<std::string>{R"(x@x | About b | {"message_id":"m-b"})"});
  hub.reset();
  engine.block_on(loop.join());
}

TEST(Clicks, AMessageIdRaisesTheMainWindowAndAnythingElseNothing) {
  auto app = std::make_shared<app::App>(app::App::Parts{});
  int reopened = 0;
  auto reopen = [&] { ++reopened; };
  // No data, no id, an id that is not a string, and a payload that is not an object.
  for (std::string_view ignored :
       {R"({})", R"({"data":{}})", R"({"data":{"message_id":4}})", "[]"}) {
    clicked(*app, json::parse(ignored).value(), reopen);
  }
  EXPECT_EQ(reopened, 0);
  EXPECT_EQ(app->notification_target.get(), std::nullopt);
  clicked(*app, json::parse(R"({"actionId":"default","data":{"message_id":"m-7"}})").value(),
          reopen);
  EXPECT_EQ(reopened, 1);
  EXPECT_EQ(app->notification_target.get(), "m-7");
}

}  // namespace
}  // namespace zarno::notifications
