/*
 * Runs mirror passes between two buckets on disk, a host and a copy, and checks that the copy ends
 * up with the host's rows. WatchedSource reads the host in-process, logs the traffic and calls a
 * hook before each read, through which a test changes the host, fails a request or queues a
 * gesture in the middle of a pass. The copy is opened by path when a test needs to look at it, so
 * what is checked is what the mirror stored. One randomized test covers the collections broadly;
 * the others pin the request order, resuming after a failure, and the refusal of a host with a new
 * epoch.
 */
#include <functional>
#include <limits>
#include <random>
#include <ranges>
#include <set>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/action/apply.hpp"
#include "server/src/bucket/mirror/bucket_source.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/bucket/replica/projection.hpp"
#include "server/src/bucket/replica_log.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::mirror {
namespace {

using replica::Collection;
using testing::arriving;

// What the host's replica was asked and answered, for the tests to look at.
struct Traffic {
  // The request in hand is the last entry when the hook runs, so a hook can choose by
  // requests.back(). A request that the hook then fails stays in the list.
  std::vector<std::string> requests;
  // Holds successful replies alone, as text that can be searched for data that must not leave the
  // host.
  std::vector<std::string> answers;
  // Runs before every request; may change the host or make the request fail.
  std::function<Result<void>()> before = [] { return Result<void>{}; };
};

// The host's bucket read in-process, with the test's hand on every request.
class WatchedSource final : public ReplicaSource {
 public:
  // The source keeps a reference, so the Traffic must outlive the mirror that owns the source.
  WatchedSource(std::string_view path, Traffic& traffic) : inner_(path, "key"), traffic_(traffic) {}

  async::Task<Result<replica::ReplicaOverview>> state() override {
    co_return co_await answer("state", inner_.state());
  }
  async::Task<Result<replica::ReplicaSnapshot>> snapshot(std::string collection,
                                                         std::optional<std::string> after,
                                                         std::size_t limit) override {
    // The suffix tells a continued page from a first one without giving the cursor's value, so
    // tests can compare requests as plain strings.
    auto request = std::format("snapshot {}{}", collection, after ? " after" : "");
    co_return co_await answer(request, inner_.snapshot(collection, after, limit));
  }
  async::Task<Result<replica::ReplicaChanges>> changes(std::string epoch, std::string after,
                                                       std::string through,
                                                       std::size_t limit) override {
    co_return co_await answer("changes " + after, inner_.changes(epoch, after, through, limit));
  }
  async::Task<Result<std::string>> draft_attachment(std::string epoch, std::string draft_id,
                                                    std::string id, std::string version) override {
    co_return co_await answer("attachment " + id,
                              inner_.draft_attachment(epoch, draft_id, id, version));
  }

 private:
  // The order matters: log the request, run the hook, then await the reading. A change made by the
  // hook is therefore visible to the reading it precedes, and a failing hook returns before the
  // host is read.
  template <class T>
  async::Task<Result<T>> answer(std::string request, async::Task<Result<T>> reading) {
    traffic_.requests.push_back(std::move(request));
    CO_TRY(traffic_.before());
    auto answered = CO_TRY(co_await std::move(reading));
    // An attachment arrives as a string and is logged as it is; the other replies are structures
    // and are logged as JSON.
    if constexpr (std::is_same_v<T, std::string>) {
      traffic_.answers.push_back(answered);
    } else {
      traffic_.answers.push_back(json::write(answered));
    }
    co_return answered;
  }

  BucketSource inner_;
  Traffic& traffic_;
};

class MirrorSync : public ::testing::Test {
 protected:
  // Three rows a page make a handful of rows span several pages. Each call builds a new mirror
  // over the same copy file, so what it knows of earlier passes has to come from that file.
  ReplicaMirror mirror(std::size_t page_rows = 3) {
    return ReplicaMirror(std::make_unique<WatchedSource>(files_.path("host"), traffic_),
                         files_.path("copy"), "key", page_rows);
  }
  // Blocks until the pass has ended, so a test may open the copy straight afterwards.
  Result<MirrorProgress> pass(ReplicaMirror& mirror) {
    return runtime_.block_on(mirror.synchronize());
  }
  // Runs a statement on the host as one of its own writes, so its views follow.
  template <class... Args>
  Result<void> host_write(std::string_view sql, const Args&... args) {
    // TRY leaves before the commit when the statement fails.
    auto write = TRY(host_.begin_write());
    TRY(host_.connection().run(sql, args...));
    return host_.commit(std::move(write));
  }
  // A gesture of the user on the copy, queued for the host, when the copy exists.
  void gesture(std::mt19937& random) {
    auto copy = files_.open("copy");
    // Before the first start has been recorded there is no mirror to queue an action on.
    if (!must(copy.is_mirror())) return;
    auto thread = std::format("thread:t{}", random() % 6);
    switch (random() % 4) {
      case 0: must(copy.enqueue_action(thread, {action::intent::Read{}})); break;
      case 1: must(copy.enqueue_action(thread, {action::intent::Unread{}})); break;
      case 2:
        must(copy.enqueue_action(std::format("sender:s{}@x", random() % 4),
                                 {action::intent::Screen{random() % 2 ? "in" : "out"}}));
        break;
      default: {
        // A rename carries the version the copy currently holds for that name. The lookup key is a
        // JSON array of the key columns, such as ["t3"].
        auto key = std::format(R"(["t{}"])", random() % 6);
        must(copy.enqueue_action(
            thread, {action::intent::Rename{std::format("renamed {}", random() % 9),
                                            must(copy.mirror_version("thread_name", key))}}));
        break;
      }
    }
  }
  // The host takes the copy's oldest queued actions, and the copy settles them.
  void settle(std::size_t count) {
    auto copy = files_.open("copy");
    auto queued = must(copy.actions());
    for (const auto& queued_action : queued | std::views::take(count)) {
      // Each action gets a host write of its own, committed before the copy is told that the
      // action is complete.
      auto write = must(host_.begin_write());
      must(action::apply(host_.connection(),
                         {queued_action.target, queued_action.status, queued_action.gesture_at,
                          std::nullopt, queued_action.intent, "{}"}));
      must(host_.commit(std::move(write)));
      EXPECT_TRUE(must(copy.complete_action(queued_action.id)));
      ++settled_;
    }
  }
  // The fixed password is the text that expect_copy_equals_host searches the answers for, so
  // changing it here alone would make that check empty.
  void add_account(std::string name) {
    AccountRecord account;
    account.name = std::move(name);
    account.email = account.name + "@example.org";
    account.password = "secret-password";
    must(host_.upsert_account(account));
  }

  // Every live row of every collection of a bucket, projected; a mirror's rows as its tables
  // hold them. Row ids are the bucket's own and are left out.
  static std::vector<std::string> projected(Bucket& bucket) {
    auto& db = bucket.connection();
    std::vector<std::string> rows;
    auto add = [&](Collection collection, std::string_view table,
                   std::span<const std::string_view> key_columns) {
      // replica_key yields an SQL expression, so the database builds the keys in the same form
      // that project takes.
      auto keys = must(db.query<std::string>(
          std::format("SELECT {} FROM {} ORDER BY 1", replica_key("", key_columns), table)));
      for (const auto& key : keys) {
        auto value = *must(replica::project(db, collection, key));
        // The same message can have a different row id in each bucket, which would make equal rows
        // compare as different.
        if (collection == Collection::messages) json::erase(value.as_object(), "id");
        // The collection name comes first and ends at the first space; expect_copy_equals_host
        // cuts it out there.
        rows.push_back(std::format("{} {} {}", collection.name(), key, json::write(value)));
      }
    };
    // Messages are listed by hand with their key column; the remaining collections come from
    // replica_tables.
    constexpr std::string_view kMessageKey[]{"message_id"};
    add(Collection::messages, "messages", kMessageKey);
    for (const auto& table : replica_tables()) {
      add(must(Collection::named(table.collection)), table.table, table.key_columns);
    }
    // Rows were added table by table, and set_difference needs both of its inputs sorted.
    std::ranges::sort(rows);
    return rows;
  }
  static std::vector<std::string> threads(Bucket& bucket) {
    // Joining a NULL with || gives NULL, so a message without a thread is written with '-'.
    auto rows = must(bucket.connection().query<std::string>(
        "SELECT message_id || ' ' || ifnull(thread, '-') FROM messages ORDER BY 1"));
    return {rows.begin(), rows.end()};
  }
  // Each bucket is asked under the workflow active in it, so the counts depend on the mirrored
  // workflow state as well as on the messages.
  static std::map<std::string, ViewCounts> counts(Bucket& bucket) {
    return must(bucket.all_view_counts(must(bucket.active_workflow())));
  }
  void expect_copy_equals_host() {
    auto copy = files_.open("copy");
    auto mine = projected(copy), theirs = projected(host_);
    // Taken from the host's rows, so a collection counts as covered when there was really
    // something to copy.
    for (const auto& row : theirs) covered_.insert(row.substr(0, row.find(' ')));
    std::vector<std::string> only_copy, only_host;
    // Two differences are used instead of one comparison, so a failure prints just the stray or
    // missing rows.
    std::ranges::set_difference(mine, theirs, std::back_inserter(only_copy));
    std::ranges::set_difference(theirs, mine, std::back_inserter(only_host));
    EXPECT_EQ(only_copy, std::vector<std::string>{});
    EXPECT_EQ(only_host, std::vector<std::string>{});
    EXPECT_EQ(threads(copy), threads(host_));
    EXPECT_EQ(counts(copy), counts(host_));
    for (const auto& answer : traffic_.answers) {
      EXPECT_EQ(answer.find("secret-password"), std::string::npos) << answer;
    }
  }

  testing::ReplicaFiles files_;
  Bucket host_ = files_.open("host");
  Traffic traffic_;
  // Counts over all seeds of a test, like covered_; neither is cleared between them.
  int settled_ = 0;
  std::set<std::string> covered_;  // the collections that held rows when compared
  async::Runtime runtime_{{.threads = 0}};
};

TEST_F(MirrorSync, ACopyOfManyPagesEqualsItsHostWhileTheHostChangesUnderIt) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Gives 0 to n - 1. Host changes, failures and gestures all draw from the one seeded
    // generator.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int arrived = 0;
    // Reaches one past the arrivals: after four it picks from m0 to m4, so the message may not
    // exist. The extra one also keeps the range from being empty before the first arrival.
    auto message = [&] { return std::format("m{}", pick(arrived + 1)); };
    auto thread = [&] { return std::format("t{}", pick(6)); };
    add_account("a");
    auto change_host = [&]() -> Result<void> {
      // Arrivals take three of the eighteen outcomes, the other changes one each; default is
      // reached by 17 alone.
      switch (pick(18)) {
        case 0:
        case 1:
        case 2: {
          // About one message in four arrives without a date; the others get 0 to 49.
          std::optional<std::int64_t> date;
          if (pick(4) > 0) date = pick(50);
          TRY(host_.upsert_pulled(arriving(std::format("m{}", arrived++),
                                           std::format("s{}@x", pick(4)), thread(), date)));
          break;
        }
        case 3: {
          // Pulling an id again may change its sender, thread, date and subject all at once, so
          // the copy has to replace the row and regroup it.
          auto again = arriving(message(), "s0@x", thread(), pick(50));
          again.subject = std::format("changed {}", pick(100));
          TRY(host_.upsert_pulled(again));
          break;
        }
        // The result is dropped, since the message drawn may not be there.
        case 4: (void)host_.mark_seen(message()); break;
        case 5: {
          auto source = thread(), target = thread();
          if (source != target) (void)host_.merge_thread(source, target);
          break;
        }
        case 6: TRY(host_.set_thread_name(thread(), std::format("name {}", pick(9)))); break;
        case 7: TRY(host_write("DELETE FROM messages WHERE message_id = ?1", message())); break;
        case 8:
          // Selecting from messages makes this insert nothing when the message does not exist, so
          // no tag is left without its message.
          TRY(
              host_write("INSERT OR IGNORE INTO tags(message_id, tag, source) "
                         "SELECT message_id, ?2, 'user' FROM messages WHERE message_id = ?1",
                         message(), std::format("label:l{}", pick(3))));
          break;
        case 9:
          TRY(host_write("INSERT OR REPLACE INTO screener(sender, verdict) VALUES (?1, ?2)",
                         std::format("s{}@x", pick(4)), pick(2) ? "in" : "out"));
          break;
        case 10: {
          // The name is read afresh because an earlier draw may have renamed the account.
          auto names = TRY(host_.connection().query<std::string>("SELECT name FROM accounts"));
          if (!names.empty()) TRY(host_.rename_account(names[0], std::format("a{}", pick(9))));
          break;
        }
        case 11: {
          auto draft = std::format("d{}", pick(3));
          // The draft is put in place first, because the attachment row refers to it.
          TRY(
              host_write("INSERT OR IGNORE INTO drafts(id, from_addr, to_addr, subject, "
                         "body_html, created_at, updated_at) "
                         "VALUES (?1, 'a@x', 'b@x', 's', '', 't', 't')",
                         draft));
          // A second draw of the same draft keeps the single attachment f and its bytes but raises
          // content_version by one, so the version is all that shows the change.
          TRY(
              host_write("INSERT INTO draft_attachments(draft_id, id, position, filename, "
                         "content_type, size, content) VALUES (?1, 'f', 0, 'f', 'text/plain', "
                         "1, 'eA==') ON CONFLICT DO UPDATE SET "
                         "content_version = content_version + 1",
                         draft));
          break;
        }
        case 12:
          TRY(host_write("INSERT OR REPLACE INTO route(sender, view) VALUES (?1, ?2)",
                         std::format("s{}@x", pick(4)), pick(2) ? "reading" : "records"));
          break;
        case 13:
          TRY(host_write("INSERT OR REPLACE INTO note(thread, text) VALUES (?1, ?2)", thread(),
                         std::format("note {}", pick(9))));
          break;
        case 14:
          TRY(
              host_write("INSERT OR REPLACE INTO thread_state(thread, state, until, cancel, "
                         "set_at) VALUES (?1, 'done', NULL, ?2, '2026-01-01 00:00:00')",
                         thread(), pick(2) ? std::optional<std::string>("reply") : std::nullopt));
          break;
        case 15:
          TRY(
              host_write("INSERT OR IGNORE INTO attachments(message_id, part_id, filename, "
                         "content_type, size, disposition) SELECT message_id, ?2, 'a.pdf', "
                         "'application/pdf', 10, 'attachment' FROM messages "
                         "WHERE message_id = ?1",
                         message(), std::format("{}", pick(3))));
          break;
        case 16:
          TRY(host_write("INSERT OR REPLACE INTO folders(account, name, role) VALUES ('a', ?1, ?2)",
                         std::format("F{}", pick(3)),
                         pick(2) ? std::optional<std::string>("archive") : std::nullopt));
          break;
        default:
          // One draw changes rules, settings, runtime and workflows together. The few fixed keys
          // mean that repeated draws replace rows more often than they add them.
          TRY(host_write(
              "INSERT OR REPLACE INTO rules(id, position, name, q, actions, enabled) "
              "VALUES (?1, 0, 'r', 'from:s1@x', '[{\"type\":\"add_tag\",\"tag\":\"x\"}]', ?2)",
              std::format("r{}", pick(2)), pick(2) == 0));
          TRY(host_.set_settings(json::Object{{"density", pick(3)}}));
          TRY(host_write("INSERT OR REPLACE INTO runtime(id, fallback_workflow) VALUES (1, ?1)",
                         pick(2) ? "focused" : "plain"));
          // The doubled braces are format escapes; a draw of 3 stores {"views":[],"n":3}.
          TRY(host_write("INSERT OR REPLACE INTO workflows(name, document) VALUES ('spare', ?1)",
                         std::format(R"({{"views":[],"n":{}}})", pick(5))));
          break;
      }
      return {};
    };
    // Gives the first pass something to copy before changes start to arrive during it.
    for (int i = 0; i < 30; ++i) must(change_host());

    // Passes meet a host that keeps changing, requests that fail, and mirrors made anew.
    auto copy = mirror();
    // At most 60 host changes per seed happen during passes, on about half of the requests until
    // they are used up. After that, gestures and failures are what remains.
    int budget = 60;
    traffic_.before = [&]() -> Result<void> {
      if (budget > 0 && pick(2) == 0) {
        --budget;
        TRY(change_host());
      }
      // The gesture opens the copy and writes to it while a pass over the same file is waiting for
      // its answer.
      if (pick(6) == 0) gesture(random);
      // About one request in 25 fails, which cuts the pass off at an arbitrary point.
      if (pick(25) == 0) return fail("connection reset");
      return {};
    };
    for (int step = 0; step < 40; ++step) {
      // About one pass in five starts with a new mirror, so a pass must not depend on what an
      // earlier one kept in memory. The result is ignored because the pass may have met an
      // injected failure.
      if (pick(5) == 0) copy = mirror();
      (void)pass(copy);
    }
    // The host takes the queued gestures once the copy has caught up with it, as the copy's
    // requests reach it; the next pass brings what they did.
    traffic_.before = [] { return Result<void>{}; };
    // With the hook quiet, a pass has to succeed whatever state the forty before it left behind.
    must(pass(copy));
    settle(std::numeric_limits<std::size_t>::max());
    auto progress = must(pass(copy));
    EXPECT_TRUE(progress.caught_up);
    EXPECT_TRUE(progress.metadata_complete);
    expect_copy_equals_host();
    // The next seed starts from a reset host, reopened from its file, and from no copy at all. The
    // answers are dropped with them, having been searched already.
    must(host_.reset());
    host_ = files_.open("host");
    std::filesystem::remove(files_.path("copy"));
    traffic_.answers.clear();
  }
  // Guards against a run in which the gestures were never queued or settled and the comparison
  // proved nothing about them.
  EXPECT_GT(settled_, 10);
  // Over the five seeds each collection must have held a host row at some comparison; otherwise
  // its equality would be that of two empty lists.
  EXPECT_EQ(covered_.size(), Collection::kCount) << ::testing::PrintToString(covered_);
}

TEST_F(MirrorSync, AFirstPassWalksEveryCollectionInOrderThenReplacesWorkflowsAndSettings) {
  // The host is empty and a page holds 500 rows, so each collection costs exactly one request,
  // even with nothing in it.
  auto copy = mirror(500);
  auto progress = must(pass(copy));
  EXPECT_EQ(progress, (MirrorProgress{0, 0, true, true}));
  std::vector<std::string> expected{"state"};
  for (auto collection : Collection::ALL) {
    expected.push_back(std::format("snapshot {}", collection.name()));
  }
  // Workflows and settings are asked for a second time after the walk, and a closing state request
  // ends the pass.
  expected.insert(expected.end(), {"snapshot workflows", "snapshot settings", "state"});
  EXPECT_EQ(traffic_.requests, expected);
  EXPECT_TRUE(copy.refreshed());

  // The host starting a new history is refused whether a page shows it or the host does.
  must(host_.upsert_pulled(arriving("m1", "s@x", "t", 1)));
  traffic_.before = [&]() -> Result<void> {
    // The reset falls between the logging of the request and its reading. The changes request
    // names the old epoch, so the host itself refuses it.
    if (traffic_.requests.back().starts_with("changes")) TRY(host_.reset());
    return {};
  };
  EXPECT_EQ(must_fail(pass(copy)).full(),
            "remote replica /replica/changes returned an error: replica epoch changed");
  std::filesystem::remove(files_.path("copy"));
  must(host_.upsert_pulled(arriving("m2", "s@x", "t", 1)));
  auto fresh = mirror(500);
  traffic_.before = [&]() -> Result<void> {
    // A snapshot request carries no epoch, so the host answers it after the reset. It is the
    // mirror that has to notice the new epoch, which is why this error has no wrapper around it.
    if (traffic_.requests.back() == "snapshot messages") TRY(host_.reset());
    return {};
  };
  EXPECT_EQ(must_fail(pass(fresh)).text(), "remote replica epoch changed");
  auto after = files_.open("copy");
  EXPECT_EQ(must(after.mirror_progress())->retained, 0);
}

TEST_F(MirrorSync, AFailedPassIsResumedWhereItsLastPageLeftIt) {
  for (int i = 0; i < 10; ++i) {
    must(host_.upsert_pulled(arriving(std::format("m{}", i), "s@x", "t", i)));
  }
  auto copy = mirror();
  traffic_.before = [&]() -> Result<void> {
    // The request being judged is already in the list, so a count of 2 means the third page of
    // messages: the first page has no suffix.
    if (traffic_.requests.back() == "snapshot messages after" &&
        std::ranges::count(traffic_.requests, "snapshot messages after") == 2) {
      return fail("connection reset");
    }
    return {};
  };
  EXPECT_EQ(must_fail(pass(copy)).text(), "connection reset");
  // Without this the old hook would still find two such requests in the log and could fail again.
  traffic_.before = [] { return Result<void>{}; };
  auto partial = files_.open("copy");
  EXPECT_EQ(
      must(partial.connection().one<std::string>("SELECT snapshot_collection FROM mirror_state")),
      "messages");
  // Two pages of three rows were stored before the third failed, and they stay.
  EXPECT_EQ(must(partial.connection().one<std::int64_t>("SELECT COUNT(*) FROM messages")), 6);

  // Cleared so that index 1 below is the request right after the new pass's opening state.
  traffic_.requests.clear();
  auto again = mirror();
  EXPECT_TRUE(must(pass(again)).caught_up);
  // A new mirror goes straight on with messages after the stored rows; it repeats neither the
  // first page nor an earlier collection.
  EXPECT_EQ(traffic_.requests.at(1), "snapshot messages after");
  expect_copy_equals_host();

  // A caught-up copy asks for no page at all.
  traffic_.requests.clear();
  must(pass(again));
  // The two state requests are the opening and closing ones of a pass, with nothing fetched
  // between them.
  EXPECT_EQ(traffic_.requests, (std::vector<std::string>{"state", "state"}));
}

TEST_F(MirrorSync, AfterTheHostStartsANewHistoryEveryPassFailsAndTheCopyStays) {
  must(host_.upsert_pulled(arriving("m1", "s@x", "t", 1)));
  auto copy = mirror();
  must(pass(copy));
  // Called on the spot, so the bucket opened for the look goes out of scope before the host is
  // reset and the passes run.
  auto before = [&] {
    auto bucket = files_.open("copy");
    return projected(bucket);
  }();
  must(host_.reset());
  // The new history holds a different message, so a copy that had followed it would no longer
  // match the rows taken before.
  must(host_.upsert_pulled(arriving("m2", "s@x", "t", 1)));
  // The second round shows that the refusal lasts: the first failure must not clear the stored
  // epoch and let the next pass start over.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(must_fail(pass(copy)).text(), "remote replica epoch changed");
  }
  auto after = files_.open("copy");
  EXPECT_EQ(projected(after), before);
}

}  // namespace
}  // namespace zarno::server::bucket::mirror
