#include <atomic>
#include <format>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <unistd.h>

#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

class ConcurrentWrites : public testing::RecordsTest {
 protected:
  void SetUp() override {
    must(bucket_.connection().run(
        "INSERT INTO accounts(name, provider, email) VALUES ('a', 'imap', 'a@example.org')"));
  }
};

// Whether the thread `tid` of this process is asleep: a write that waits for the lock sleeps
// between its tries, and nothing else on its way there does.
bool asleep(pid_t tid) {
  std::ifstream stat(std::format("/proc/self/task/{}/stat", tid));
  std::string line;
  std::getline(stat, line);
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

// A write that reads before it writes must hold the write lock from its start: begun deferred,
// it would read a state that another writer's commit makes stale, and then fail at once as
// locked instead of waiting its turn.
TEST_F(ConcurrentWrites, AWriteThatReadsFirstWaitsForAnotherWriterInsteadOfFailing) {
  struct Case {
    std::string_view what;
    std::function<Result<void>(Bucket&)> write;
  };
  for (const auto& [what, write] : {
           Case{
               "create a rule",
               [](Bucket& b) { return b.create_rule("r", "", {}, true).transform([](auto&&) {}); }},
           Case{"create an identity",
                [](Bucket& b) {
                  return b.create_identity("a", std::nullopt, "new@example.org", true, std::nullopt)
                      .transform([](auto&&) {});
                }},
           Case{"route a sender",
                [](Bucket& b) {
                  return b.route_sender("s@x", "inbox", true).transform([](auto) {});
                }},
       }) {
    auto other = must(Bucket::open(path(), "key"));
    auto held = must(other.begin_write());
    must(other.connection().run("INSERT INTO folders(account, name) VALUES ('a', ?1)", what));

    // The other writer commits only once the tested write has begun and waits for the lock.
    std::optional<Result<void>> result;
    std::atomic<bool> done = false;
    std::promise<pid_t> started;
    std::thread writer([&] {
      started.set_value(::gettid());
      result = write(bucket_);
      done = true;
    });
    const pid_t tid = started.get_future().get();
    while (!done && !asleep(tid)) std::this_thread::yield();
    must(other.commit(std::move(held)));
    writer.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value()) << what << ": " << result->error().full();
  }
}

}  // namespace
}  // namespace zarno::server
