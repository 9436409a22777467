/*
 * Drives the replica, sync and workflow routes through a real router, and checks the page limit,
 * the fitting of bodies to a budget and the JSON of body items by direct calls. The fixture stores
 * two messages in a bucket file, starts a workspace on that file and assembles the router over it.
 * A request goes through `call`, which adds the bearer secret and waits for the response, and
 * mostly through `answer`, which also checks the status and parses the JSON. Tests that read
 * changes or bodies first ask the state route for the epoch, since those requests have to name it.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/replica_endpoints.hpp"
#include "server/src/api/replica_records.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using bucket::replica::BodyChanged;
using bucket::replica::BodyDeleted;
using bucket::replica::BodyFound;
using testing::arriving;

// Feeds both the token authenticator and the header that `call` sends, so the two cannot drift
// apart.
constexpr std::string_view kSecret = "s3cret";

// A device workspace holding two messages, served by the whole API with the local secret.
class ReplicaRoutes : public ::testing::Test {
 protected:
  ReplicaRoutes() {
    const auto path = (dir_ / "zarno.db").string();
    {
      // The inner scope ends this bucket's life before the workspace starts on the same path and
      // key, so the workspace finds both messages already stored.
      auto bucket = must(Bucket::open(path, "key"));
      must(bucket.upsert_pulled(arriving("m1", "x@x", "t", 1)));
      must(bucket.upsert_pulled(arriving("m2", "x@x", "t", 2)));
    }
    // The workspace has to exist before the router, whose state is built from it. Both are
    // optionals because they can be made only once the file has been filled.
    workspace_ = must(Workspace::start(runtime_, path, "key", SyncControl::device(), std::nullopt));
    router_ = must(assemble(
        ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{std::string(kSecret)}),
                 .workspaces = *workspace_},
        route_table()));
  }

  http::Response call(std::string method, std::string target, std::string body = {},
                      std::string_view type = "application/json") {
    http::Headers headers;
    headers.set("authorization", std::format("Bearer {}", kSecret));
    // A request without a body carries no content type, whatever `type` says.
    if (!body.empty()) headers.set("content-type", std::string(type));
    // The lambda captures nothing and takes the request by value, so the coroutine frame owns it
    // while the task runs. The router is passed by reference and outlives the call, because
    // `block_on` returns only when the task is done.
    return runtime_.block_on(
        [](const http::Router& router, http::Request request) -> http::Task<http::Response> {
          co_return co_await http::buffered(co_await router.dispatch(std::move(request)));
        }(*router_, http::Request(std::move(method), std::move(target), std::move(headers),
                                  std::move(body))));
  }

  // The JSON answer, checked to have the status.
  json::Value answer(int status, std::string method, std::string target, std::string body = {}) {
    auto response = call(std::move(method), std::move(target), std::move(body));
    // This check is not fatal: a wrong status is reported together with the body, and parsing
    // still goes on.
    EXPECT_EQ(response.status(), status) << response.body();
    return must(json::parse(response.body()));
  }

  // The changes route answers 409 to an epoch that is not the current one, so tests take the real
  // value from here.
  std::string epoch() {
    return std::string(answer(200, "GET", "/replica/state").at("epoch").as_string());
  }

  // Members are destroyed in reverse order: the router goes first, then the workspace, then the
  // runtime it was started on, and last the folder that holds its file.
  TempDir dir_;
  async::Runtime runtime_{{.name = "api-sync-test", .threads = 2}};
  std::optional<Workspace> workspace_;
  std::optional<http::Router> router_;
};

// An absent limit and an empty one both give 500, while 0 and 501 fall just outside the range. A
// plus sign is accepted before digits but not alone, and "2 " is refused, so the whole text has to
// be the number.
TEST(PageLimit, ReadsDecimalsFromOneToTheMostAndDefaultsWhenAbsentOrEmpty) {
  const struct {
    std::optional<std::string_view> text;
    std::optional<std::size_t> limit;
  } cases[] = {
      {std::nullopt, 500},
      {"", 500},
      {"1", 1},
      {"500", 500},
      {"+20", 20},
      {"0", std::nullopt},
      {"501", std::nullopt},
      {"-1", std::nullopt},
      {"ten", std::nullopt},
      {"+", std::nullopt},
      {"2 ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto limit = api::limit(c.text, kMaxPage);
    if (c.limit) {
      EXPECT_EQ(limit, *c.limit) << c.text.value_or("(absent)");
    } else {
      // Fatal, because the next check reads the error. The absent text never gets here, as its row
      // expects a limit.
      ASSERT_FALSE(limit) << *c.text;
      EXPECT_EQ(limit.error(),
                ApiError::coded(400, "invalid_limit", "limit must be between 1 and 500"));
    }
  }
}

// The reads and the requests correspond by position, so what remains is always a tail of `asked`,
// starting at the first entry that was not sent.
TEST(FitBodies, SendsTheFirstBodyWhateverItsSizeAndStopsAtTheBudgetAfterIt) {
  // Two such bodies take 600 characters before any JSON around them, which leaves too little of a
  // 700 budget for both.
  const std::string big(300, 'x');
  const std::vector<bucket::replica::ReplicaBodyRead> reads = {
      BodyDeleted{"gone", "1"}, BodyFound{"a", "1", big, std::nullopt, std::nullopt},
      BodyChanged{"b", "4"},    BodyFound{"c", "1", big, std::nullopt, std::nullopt},
      BodyDeleted{"d", "2"},
  };
  const std::vector<ReplicaBodyRequest> asked = {
      {"gone", "1"}, {"a", "1"}, {"b", "3"}, {"c", "1"}, {"d", "2"}};

  // The 300 characters of "a" exceed the budget of 100, yet it is sent: the deletion before it
  // does not count as the first body. Sending stops right after it, so even the small "b" remains.
  auto fitted = fit_bodies("e", reads, asked, 100);
  EXPECT_EQ(fitted.bodies.size(), 2);
  EXPECT_EQ(fitted.remaining, std::vector(asked.begin() + 2, asked.end()));

  // Now "b" fits too, answered as changed because version 3 was asked for and 4 is held. The
  // second big body does not fit, and "d" stays behind with it although it is small, as nothing is
  // sent out of order.
  fitted = fit_bodies("e", reads, asked, 700);
  ASSERT_EQ(fitted.bodies.size(), 3);
  EXPECT_EQ(fitted.bodies[2], (BodyItem{BodyChangedItem{"b", "4"}}));
  EXPECT_EQ(fitted.remaining, std::vector(asked.begin() + 3, asked.end()));
  // The budget covers the whole JSON text, including the epoch and the remaining list, and not
  // just the bodies.
  EXPECT_LE(json::write(fitted).size(), 700);

  fitted = fit_bodies("e", reads, asked, 10'000);
  EXPECT_EQ(fitted.bodies.size(), 5);
  EXPECT_TRUE(fitted.remaining.empty());
}

TEST(BodyItems, LeadWithTheirStatusAndWriteAbsentPartsAsNull) {
  // Whole texts are compared, so the order of the keys counts. An ok item keeps its absent parts
  // as null, whereas a deleted one has no such keys at all.
  EXPECT_EQ(json::write(BodyItem{BodyOk{"m", "1", std::nullopt, std::nullopt, std::nullopt}}),
            R"({"status":"ok","message_id":"m","body_version":"1","body_text":null,)"
            R"("body_html":null,"blocked_images":null})");
  EXPECT_EQ(json::write(BodyItem{BodyDeletedItem{"m", "2"}}),
            R"({"status":"deleted","message_id":"m","body_version":"2"})");
}

TEST_F(ReplicaRoutes, StateNamesTheLocalCallerEveryCollectionAndNoMirror) {
  auto state = answer(200, "GET", "/replica/state");
  EXPECT_EQ(state.at("principal"), "local");
  EXPECT_EQ(state.at("protocol_version"), 1);
  EXPECT_TRUE(state.at("revision").is_string());
  // Collections without rows are counted too, as the 0 for rules below shows.
  EXPECT_EQ(state.at("counts").as_object().size(), 19);
  EXPECT_EQ(state.at("counts").at("messages"), 2);
  EXPECT_EQ(state.at("counts").at("rules"), 0);
  EXPECT_EQ(state.at("sync").at("kind"), "sync_status");
  // Looks for the key first, so that a missing mirror is told apart from one that is null.
  ASSERT_TRUE(state.as_object().contains("mirror"));
  EXPECT_TRUE(state.at("mirror").is_null());
}

TEST_F(ReplicaRoutes, SnapshotPagesWalkACollectionAndChangesFollowTheLog) {
  // The limit of 1 splits the two messages over two pages, and the unknown parameter is ignored.
  auto first = answer(200, "GET", "/replica/snapshot?collection=messages&limit=1&unknown=x");
  ASSERT_EQ(first.at("rows").as_array().size(), 1);
  const std::string next(first.at("next").as_string());
  auto second = answer(200, "GET", "/replica/snapshot?collection=messages&limit=1&after=" + next);
  ASSERT_EQ(second.at("rows").as_array().size(), 1);
  EXPECT_NE(first.at("rows").at(0).at("key"), second.at("rows").at(0).at("key"));
  // The second page is full, yet it already says that nothing follows, so a client needs no empty
  // third page to learn it.
  EXPECT_TRUE(second.at("next").is_null());

  const auto state = answer(200, "GET", "/replica/state");
  const std::string epoch(state.at("epoch").as_string());
  const std::string revision(state.at("revision").as_string());
  auto log = answer(200, "GET", "/replica/changes?epoch=" + epoch + "&after=0");
  EXPECT_FALSE(log.at("changes").as_array().empty());
  EXPECT_EQ(log.at("through").as_string(), revision);
  // Asking from the newest revision gives no changes and the same revision as `next`, so a client
  // can repeat the request from there. The empty limit counts as absent.
  auto caught_up =
      answer(200, "GET", "/replica/changes?epoch=" + epoch + "&after=" + revision + "&limit=");
  EXPECT_TRUE(caught_up.at("changes").as_array().empty());
  EXPECT_EQ(caught_up.at("has_more"), false);
  EXPECT_EQ(caught_up.at("next").as_string(), revision);
}

TEST_F(ReplicaRoutes, RefusalsCarryTheirCodes) {
  const auto e = epoch();
  // An empty cursor is malformed, unlike an empty limit. The last two rows show the order of
  // checks: 999999 is a future cursor under the right epoch, but under another one the epoch is
  // refused first, with 409.
  const struct {
    std::string target;
    int status;
    std::string_view code;
  } cases[] = {
      {"/replica/snapshot", 400, "invalid_request"},
      {"/replica/snapshot?collection=messages&limit=501", 400, "invalid_limit"},
      {"/replica/snapshot?collection=nope", 400, "unknown_collection"},
      {"/replica/snapshot?collection=messages&after=", 400, "malformed_cursor"},
      {"/replica/changes?after=0", 400, "invalid_request"},
      {"/replica/changes?epoch=" + e + "&after=0&limit=0", 400, "invalid_limit"},
      {"/replica/changes?epoch=" + e + "&after=0&through=", 400, "malformed_cursor"},
      {"/replica/changes?epoch=" + e + "&after=999999", 400, "future_cursor"},
      {"/replica/changes?epoch=other&after=999999", 409, "epoch_changed"},
  };
  for (const auto& c : cases) {
    auto body = answer(c.status, "GET", c.target);
    EXPECT_EQ(body.at("code").as_string(), c.code) << c.target;
  }
  EXPECT_EQ(answer(400, "GET", "/replica/snapshot").at("error").as_string(),
            "Failed to deserialize query string: missing field `collection`");
  // Neither "a" nor "b" is a known collection, but the repeated key is refused before the value is
  // looked up.
  EXPECT_EQ(answer(400, "GET", "/replica/snapshot?collection=a&collection=b").at("error"),
            R"(Failed to deserialize query string: the key "collection" is repeated)");
}

TEST_F(ReplicaRoutes, BodiesAnswerEachEntryAndRefuseMalformedRequests) {
  const auto e = epoch();
  // An id that is not stored is no error: the request succeeds and its entry is answered as
  // deleted.
  auto bodies = answer(200, "POST", "/replica/bodies",
                       std::format(R"({{"epoch":"{}","messages":[{{"message_id":"nope",)"
                                   R"("body_version":"3"}}]}})",
                                   e));
  EXPECT_EQ(bodies.at("epoch").as_string(), e);
  EXPECT_EQ(bodies.at("bodies").at(0).at("status"), "deleted");
  EXPECT_TRUE(bodies.at("remaining").as_array().empty());

  std::string many;
  // Builds 51 entries, which is too many for one request.
  for (int i = 0; i < 51; ++i)
    many += std::format(R"({}{{"message_id":"m{}","body_version":"1"}})", i ? "," : "", i);
  // Extra keys are refused in this JSON, though a query string may carry them. The last row also
  // names a wrong epoch, yet the answer is about the count.
  const struct {
    std::string body;
    std::string_view code;
  } refused[] = {
      {std::format(R"({{"epoch":"{}","mesages":[]}})", e), "invalid_request"},
      {std::format(R"({{"epoch":"{}","messages":[{{"message_id":"m1","body_version":"1",)"
                   R"("x":1}}]}})",
                   e),
       "invalid_request"},
      {"{", "invalid_request"},
      {std::format(R"({{"epoch":"other","messages":[{}]}})", many), "too_many_bodies"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(answer(400, "POST", "/replica/bodies", c.body).at("code").as_string(), c.code)
        << c.body;
  }
  // The JSON itself is well formed here, so the refusal can come only from the content type.
  auto untyped = call("POST", "/replica/bodies", R"({"epoch":"e","messages":[]})", "text/plain");
  EXPECT_EQ(untyped.status(), 400);
  EXPECT_NE(untyped.body().find("Content-Type: application/json"), std::string::npos);
}

// The status can be read even where no check can run. Asking for a check gives 503 with a message
// and no code, unlike the coded refusals above.
TEST_F(ReplicaRoutes, SyncGivesTheHubsStatusAndACheckIsRefusedWhereNoneRuns) {
  auto sync = answer(200, "GET", "/sync");
  EXPECT_EQ(sync.at("available"), false);
  EXPECT_EQ(sync.at("remote_reachable"), false);
  auto check = answer(503, "POST", "/sync");
  EXPECT_EQ(check.at("error"), "Mail checking is unavailable in this server mode.");
  EXPECT_FALSE(check.as_object().contains("code"));
}

// The fixture stores no workflow, so the answer is the built-in one.
TEST_F(ReplicaRoutes, WorkflowAnswersTheBuiltInOneWithMainFirst) {
  auto workflow = answer(200, "GET", "/workflow");
  EXPECT_EQ(workflow.at("name"), "focused");
  EXPECT_EQ(json::write(workflow.at("spaces").at(0)), R"({"name":"main","label":"Main"})");
}

}  // namespace
}  // namespace zarno::server::api
