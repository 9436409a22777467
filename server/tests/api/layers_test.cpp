/*
 * Runs requests through idempotency, workspace selection, authentication and problem recording,
 * stacked over handlers that count their calls. The count goes into the answer's text, so a
 * repeated "answer 1" proves a replay and a new number proves that the handler ran. State lives in
 * two places: the fixture's members, which steer the handler, and the device bucket, whose
 * accepted_actions rows hold answers for replay and whose problem rows are read back through the
 * fixture. Some tests write accepted_actions rows directly to set up an answer from earlier. The
 * two ProblemRecording tests use a router with the recording layer alone.
 */
#include "server/src/api/layers.hpp"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/tests/api/api_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::DeviceFixture;
using testing::ProblemRow;
using testing::signed_in;

// A router of a few workspace routes under the four layers, whose handlers count their calls and
// answer what the test sets.
class LayersTest : public ::testing::Test {
 protected:
  // The handler reads the members at the time of the call, so a test may change status, content
  // type or delay between requests without building a new router.
  LayersTest() {
    const auto answer = [this](http::Request request) -> http::Task<http::Response> {
      ++calls_;
      // Workspace selection puts the Workspace into the request, so a 500 here would mean that the
      // layer did not run before the handler.
      if (request.extensions().get<Workspace>() == nullptr) co_return http::Response(500);
      if (hold_) co_await async::sleep(std::chrono::milliseconds(100));
      co_return http::Response::bytes(*status_, content_type_,
                                      std::format("answer {}", calls_.load()));
    };
    for (const auto* path : {"/send", "/batch", "/threads/{message_id}/move", "/merge"}) {
      router_.route("POST", path, answer);
    }
    router_.route("GET", "/threads/{message_id}", answer);
    router_.route("PUT", "/drafts/{id}", answer);
    router_.route("DELETE", "/drafts/{id}", answer);
    const auto state = fixture_.state();
    // The layer added last is outermost. Recording therefore sees the 401 that authentication
    // answers, and idempotency, next to the handler, runs once the person and the workspace are
    // settled. Another order would change which answers are recorded or stored.
    router_.layer(idempotency(state))
        .layer(select_workspace(state))
        .layer(authenticate(state))
        .layer(record_problems(state));
  }

  http::Response post(std::string target, http::Headers headers = signed_in(),
                      std::string body = {}) {
    return fixture_.call(router_, "POST", std::move(target), std::move(headers), std::move(body));
  }

  DeviceFixture fixture_;
  http::Router router_;
  // Atomic because the two spawned requests of the waiting test could both reach the handler.
  std::atomic<int> calls_ = 0;
  std::shared_ptr<int> status_ = std::make_shared<int>(200);
  std::string content_type_ = "application/json";
  bool hold_ = false;
};

http::Headers keyed(std::string key) { return signed_in({{"Idempotency-Key", std::move(key)}}); }

// A key counts together with its path, without the query: /send?x=1 replays the answer of /send,
// while the same key on /batch runs anew as call 2. Requests without a key run each time.
TEST_F(LayersTest, ReplaysTheFirstSuccessToTheSameRequestUnderItsKeyAndPath) {
  const auto first = post("/send", keyed("k1"), "one");
  const auto again = post("/send?x=1", keyed("k1"), "one");
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(again.status(), 200);
  EXPECT_EQ(again.body(), first.body());
  EXPECT_EQ(again.headers().get("content-type"), "application/json");

  EXPECT_EQ(post("/batch", keyed("k1")).body(), "answer 2");
  EXPECT_EQ(post("/send").body(), "answer 3");
  EXPECT_EQ(post("/send").body(), "answer 4");
  // /merge does not take idempotency keys, so the same key runs its handler twice, as calls 5 and
  // 6.
  EXPECT_EQ(post("/merge", keyed("k1")).body(), "answer 5");
  EXPECT_EQ(post("/merge", keyed("k1")).body(), "answer 6");
}

TEST_F(LayersTest, RefusesAKeyReusedWithAnotherBodyOrMethodAndDoesNotRunTheHandler) {
  constexpr std::string_view kReused =
      R"({"error":"idempotency-key was already used for another request to this path",)"
      R"("code":"idempotency_key_reused"})";
  EXPECT_EQ(post("/send", keyed("k"), "one").body(), "answer 1");
  const auto other_body = post("/send", keyed("k"), "two");
  EXPECT_EQ(other_body.status(), 422);
  EXPECT_EQ(other_body.body(), kReused);
  // The path and key of the two /drafts/d requests agree, so the DELETE meets the PUT's stored
  // answer and is refused instead of running as a third call.
  EXPECT_EQ(fixture_.call(router_, "PUT", "/drafts/d", keyed("d"), "{}").body(), "answer 2");
  EXPECT_EQ(fixture_.call(router_, "DELETE", "/drafts/d", keyed("d")).body(), kReused);
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(post("/send", keyed("k"), "one").body(), "answer 1")
      << "the first request still gets its answer";

  // An answer kept before requests had a fingerprint is replayed to any request of its key.
  auto bucket = must(fixture_.workspace().open());
  // The row goes straight into the bucket, so its replay must come from storage and not from
  // anything the router remembers.
  must(
      bucket.connection().run("INSERT INTO accepted_actions(id, request, status, body) VALUES "
                              "('old', '/send', 200, CAST('kept' AS BLOB))"));
  EXPECT_EQ(post("/send", keyed("old"), "anything").body(), "kept");
  EXPECT_EQ(calls_, 2);
}

// Call 1 answers 409 and leaves the key free. Call 2 succeeds under that key and is stored, so the
// third request gets "answer 2" again and the count stays at 2.
TEST_F(LayersTest, StoresNoFailureSoThatARepeatRunsAgain) {
  *status_ = 409;
  EXPECT_EQ(post("/threads/a/move", keyed("k")).status(), 409);
  *status_ = 200;
  EXPECT_EQ(post("/threads/a/move", keyed("k")).body(), "answer 2");
  EXPECT_EQ(post("/threads/a/move", keyed("k")).body(), "answer 2");
  EXPECT_EQ(calls_, 2);
}

// A bad key is refused rather than ignored: running the handler without it would let a client
// believe that its repeats were covered.
TEST_F(LayersTest, RefusesAnEmptyOrNonTextKeyBeforeTheHandler) {
  const auto empty = post("/send", keyed(""));
  EXPECT_EQ(empty.status(), 400);
  EXPECT_EQ(empty.body(), R"({"error":"idempotency-key must not be empty"})");
  EXPECT_EQ(post("/send", keyed("k\x80")).body(), R"({"error":"idempotency-key must be text"})");
  EXPECT_EQ(calls_, 0);
}

TEST_F(LayersTest, ARepeatThatComesWhileTheFirstRunsWaitsForItsAnswer) {
  // The handler now sleeps 100 ms, which keeps the first request running when the second arrives.
  hold_ = true;
  const auto twice =
      [](const http::Router& router) -> http::Task<std::pair<http::Response, http::Response>> {
    const auto send = [&router]() {
      return router.dispatch(http::Request("POST", "/send", keyed("once")));
    };
    // Both are spawned before either is awaited; awaiting the first at once would turn this into
    // an ordinary replay.
    auto first = async::spawn(send());
    auto second = async::spawn(send());
    auto a = co_await http::buffered(co_await first);
    auto b = co_await http::buffered(co_await second);
    co_return std::pair{std::move(a), std::move(b)};
  };
  const auto [first, second] = fixture_.runtime().block_on(twice(router_));
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(first.status(), 200);
  EXPECT_EQ(first.body(), second.body());
}

// The workspace header names another workspace, but a device has one copy, so the selected bucket
// path must still be the fixture's.
TEST_F(LayersTest, WorksOnTheDeviceCopyWhateverWorkspaceTheRequestNames) {
  const auto response =
      fixture_.call(router_, "GET", "/threads/a", signed_in({{"zarno-workspace", "another"}}));
  EXPECT_EQ(response.status(), 200);
  const auto* selected = response.extensions().get<Workspace>();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->bucket_path, fixture_.workspace().bucket_path);
}

TEST_F(LayersTest, KeepsAProblemRowForEachErrorAnswerInTheDeviceBucket) {
  *status_ = 404;
  content_type_ = "application/json";
  EXPECT_EQ(post("/merge").status(), 404);
  EXPECT_EQ(post("/threads/x/move?y=1", http::Headers{}).status(), 401);
  *status_ = 200;
  EXPECT_EQ(post("/merge").status(), 200);
  EXPECT_EQ(fixture_.call(router_, "POST", "/nowhere", signed_in()).status(), 404);

  // A row's place is the method and the actual path without its query. The 200 leaves no row, and
  // neither does the 404 of /nowhere, which no route matches. The body "answer 1" is not JSON, so
  // it becomes the reason whole.
  EXPECT_EQ(fixture_.problems(), (std::vector<ProblemRow>{
                                     {"POST /merge", 404, std::nullopt, "answer 1"},
                                     {"POST /threads/x/move", 401, std::nullopt, "unauthorized"},
                                 }));
}

// A stored answer that cannot be sent gives a 500 and the handler stays uncalled, since the row
// says that the action was already accepted and running it could perform it twice.
TEST_F(LayersTest, RefusesToReplayAStoredAnswerWhoseStatusIsNoStatus) {
  auto bucket = must(fixture_.workspace().open());
  must(bucket.connection().run(
      "INSERT INTO accepted_actions(id, request, status, body) VALUES ('k', '/send', 1000, x'')"));
  const auto response = post("/send", keyed("k"));
  EXPECT_EQ(response.status(), 500);
  EXPECT_EQ(response.body(), R"({"error":"stored action response has invalid status"})");
  EXPECT_EQ(calls_, 0);
}

TEST(ProblemRecording, PassesTheAnswerOnWhenTheBucketCannotKeepIt) {
  DeviceFixture fixture;
  auto state = fixture.state();
  // A copy of the workspace with just its bucket path changed to a folder that does not exist, so
  // writing the problem fails while the handler's answer is ready.
  auto elsewhere = fixture.workspace();
  elsewhere.bucket_path = "/nonexistent/folder/zarno.db";
  state.workspaces = std::move(elsewhere);
  http::Router router;
  router.route("POST", "/fails", [](http::Request) -> http::Task<http::Response> {
    co_return ApiError::conflict("taken").into_response();
  });
  router.layer(record_problems(state));
  const auto response = fixture.call(router, "POST", "/fails");
  EXPECT_EQ(response.status(), 409);
  EXPECT_EQ(response.body(), R"({"error":"taken"})");
}

// Reason and code are taken from the body when they are JSON text; with numbers in their place the
// whole body becomes the reason and the code stays empty. The byte 0xff is stored as U+FFFD, while
// the client still receives the original byte.
TEST(ProblemRecording, TakesTheReasonAndCodeFromTheErrorBodyOnlyWhenTheyAreText) {
  DeviceFixture fixture;
  const struct {
    int status;
    std::string body;
    std::string reason;
    std::optional<std::string> code;
  } cases[] = {
      {404, R"({"error":"unknown message_id \"a\"","code":"gone"})", R"(unknown message_id "a")",
       "gone"},
      {400, "plain words", "plain words", std::nullopt},
      {400, R"({"error":5,"code":7})", R"({"error":5,"code":7})", std::nullopt},
      {500, "", "", std::nullopt},
      {503, "bad \xff byte", "bad \xef\xbf\xbd byte", std::nullopt},
  };
  http::Router router;
  // The handler holds the cases by reference, so the array has to outlive the router.
  router.route("POST", "/case/{n}", [&cases](http::Request request) -> http::Task<http::Response> {
    const auto& chosen = cases[std::stoi(std::string(*request.param("n")))];
    co_return http::Response::bytes(chosen.status, "text/plain", chosen.body);
  });
  router.layer(record_problems(fixture.state()));
  std::vector<ProblemRow> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto response = fixture.call(router, "POST", std::format("/case/{}", i));
    EXPECT_EQ(response.status(), cases[i].status);
    EXPECT_EQ(response.body(), cases[i].body);
    expected.emplace_back(std::format("POST /case/{}", i), cases[i].status, cases[i].code,
                          cases[i].reason);
  }
  EXPECT_EQ(fixture.problems(), expected);
}

}  // namespace
}  // namespace zarno::server::api
