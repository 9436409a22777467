#include <chrono>
#include <functional>
#include <thread>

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

    std::optional<Result<void>> result;
    std::thread writer([&] { result = write(bucket_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    must(other.commit(std::move(held)));
    writer.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value()) << what << ": " << result->error().full();
  }
}

}  // namespace
}  // namespace zarno::server
