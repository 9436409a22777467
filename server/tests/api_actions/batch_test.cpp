/*
 * Checks the batch endpoint, which applies one action to a list of messages and answers with a
 * committed count and a list of failures. The tests post JSON to a served copy and then query the
 * bucket, as the answer alone does not show what was written. They separate three kinds of
 * trouble: a target that is reported while the others go on, a request refused as a whole, and a
 * store error that undoes the write in progress. The viewer test calls the handler directly in
 * order to set the role itself.
 */
#include "server/src/api/batch.hpp"

#include <format>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/member.hpp"
#include "server/src/bucket/action/batch_records.hpp"
#include "server/tests/api_actions/actions_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::message;
using testing::texts;
using Lines = std::vector<std::string>;

class Batches : public ::testing::Test {
 protected:
  Batches() {
    auto bucket = copy_.open();
    // Conversation ta has two messages, which shows when an action on a1 reaches a2 as well. c1
    // has no provider handle, so actions that need the provider fail for it.
    testing::store(bucket, {message("a1", "ta", 1), message("a2", "ta", 2), message("b1", "tb", 3),
                            message("c1", "tc", 4, false)});
  }

  Lines query(std::string_view sql) {
    auto bucket = copy_.open();
    return texts(bucket, sql);
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "batches", .threads = 2}};
  testing::ServedCopy copy_{runtime_, testing::bucket_file(dir_, "copy")};
};

TEST_F(Batches, EachTargetIsCarriedOutOrReportedAndARepeatCountsTwice) {
  const auto answer = copy_.post(
      "/batch",
      R"({"action": {"seen": true, "kind": "read"}, "targets": ["a1", "nobody", "b1", "a1"]})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(copy_.validate("post", "/batch", answer), "valid");
  // Of the four targets a1, b1 and the second a1 count, which makes 3; nobody is the one failure.
  EXPECT_EQ(must(json::read<action::BatchResponse>(answer.body)),
            (action::BatchResponse{
                3, {{"nobody", 404, std::nullopt, R"(unknown message_id "nobody")"}}}));
  // a2 was not a target, but it is marked seen because the action covers the whole conversation of
  // a1.
  EXPECT_EQ(query("SELECT message_id FROM seen ORDER BY 1"), (Lines{"a1", "a2", "b1"}));

  // A conversation that no provider holds cannot go to the trash, and is reported so.
  const auto trashed =
      copy_.post("/batch", R"({"action": {"kind": "trash"}, "targets": ["c1", "b1"]})");
  // The body is compared as text, which also fixes that a failure without a code leaves that field
  // out.
  EXPECT_EQ(trashed.body,
            R"({"committed":1,"failed":[{"target":"c1","status":404,)"
            R"("error":"message \"c1\" has no stored provider handle; re-pull to refresh"}]})");
  EXPECT_EQ(query("SELECT message_id FROM provider_writes WHERE kind = 'trash'"), (Lines{"b1"}));
  // The failed target leaves no trace: c1 has neither a queued write nor a local trash tag.
  EXPECT_EQ(query("SELECT message_id FROM tags WHERE tag = 'role:trash' ORDER BY 1"),
            (Lines{"b1"}));
  // a1 was never moved to the trash, so deleting it fails for that target, with a code that a
  // client can test.
  const auto deleted = copy_.post("/batch", R"({"action": {"kind": "delete"}, "targets": ["a1"]})");
  EXPECT_EQ(deleted.json().as_object().at("failed").as_array().at(0).as_object().at("code"),
            "not_in_trash");
}

TEST_F(Batches, AKeyReusedForAnotherBatchIsRefusedAndChangesNothing) {
  // Each call sends the same key, so only the body tells one batch from another.
  const auto keyed = [&](std::string body) {
    return copy_.send("POST", "/batch", std::move(body), "application/json",
                      {{"Idempotency-Key", "gesture-1"}});
  };
  const std::string pin = R"({"action": {"kind": "pin", "pinned": true}, "targets": ["a1"]})";
  EXPECT_EQ(keyed(pin).body, R"({"committed":1,"failed":[]})");
  // Same key and path but pinned is now false, so the request is refused and the pin stays.
  const auto unpin = keyed(R"({"action": {"kind": "pin", "pinned": false}, "targets": ["a1"]})");
  EXPECT_EQ(unpin.status, 422);
  EXPECT_EQ(unpin.error(), "idempotency-key was already used for another request to this path");
  EXPECT_EQ(query("SELECT message_id FROM tags WHERE tag = 'is:pinned'"), (Lines{"a1"}));
  // The refusal did not take over the key: it still belongs to the first body, which gets its
  // first answer again.
  EXPECT_EQ(keyed(pin).body, R"({"committed":1,"failed":[]})") << "the same batch again";
}

TEST_F(Batches, TheActionIsCheckedBeforeAnyTarget) {
  struct Case {
    std::string_view action;
    std::string_view error;
  };
  // Every case sends an empty target list, so an error can come only from the action itself.
  for (const auto& [action, error] : std::vector<Case>{
           {R"({"kind": "screen", "verdict": "In"})", "valid verdicts: in, out, pending"},
           {R"({"kind": "route", "view": "requests"})", "route view must be routable"},
           {R"({"kind": "put_in_view", "view": "nowhere"})",
            R"(unknown view "nowhere"; valid views: inbox, reading, records, requests)"},
           {R"({"kind": "state", "state": "later", "until": "tomorrow"})", "until must be RFC3339"},
       }) {
    const auto answer =
        copy_.post("/batch", std::format(R"({{"action": {}, "targets": []}})", action));
    EXPECT_EQ(answer.status, 400) << action;
    EXPECT_EQ(answer.error(), error);
  }
  // Kinds are case-sensitive. This one fails while the JSON is read, so the message names the path
  // action.kind; only its beginning is compared.
  const auto unknown = copy_.post("/batch", R"({"action": {"kind": "Trash"}, "targets": []})");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_TRUE(unknown.error().starts_with(
      "Failed to deserialize the JSON body into the target type: action.kind: "))
      << unknown.error();
}

TEST_F(Batches, AStoreErrorAtTheLastTargetChangesNoTarget) {
  {
    // The scope closes this bucket before the request. The trigger is not TEMP, so it is stored in
    // the file and also fires for the served copy's own connections.
    auto bucket = copy_.open();
    server::testing::run_sql(bucket,
                             "CREATE TRIGGER refuse_c1 BEFORE INSERT ON tags WHEN "
                             "NEW.message_id = 'c1' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  const auto answer = copy_.post(
      "/batch",
      R"({"action": {"kind": "put_in_view", "view": "reading"}, "targets": ["a1", "b1", "c1"]})");
  EXPECT_EQ(answer.status, 500) << answer.body;
  EXPECT_EQ(answer.error(), "disk full");
  EXPECT_TRUE(query("SELECT tag FROM tags WHERE tag LIKE 'landing:%'").empty());
  EXPECT_TRUE(query("SELECT id FROM provider_writes").empty());
}

// A batch is bounded, and a long one takes the write lock in short turns, so that no other
// writer waits for it past its busy time: what its earlier writes committed stays.
TEST_F(Batches, ALongBatchIsWrittenInShortTurnsAndAHugeOneIsRefused) {
  {
    auto bucket = copy_.open();
    server::testing::run_sql(bucket,
                             "CREATE TRIGGER refuse_c1 BEFORE INSERT ON tags WHEN "
                             "NEW.message_id = 'c1' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  const auto batch = [](std::vector<std::string> targets) {
    json::Array list;
    for (auto& target : targets) list.emplace_back(std::move(target));
    return std::format(
        R"({{"action": {{"kind": "put_in_view", "view": "reading"}}, "targets": {}}})",
        json::write(json::Value(std::move(list))));
  };
  // With N for kTargetsPerWrite, the list is N times a1, then N-1 unknown ids, then c1. For N = 3
  // that is a1, a1, a1, u1, u2, c1. Counted with or without repeats, c1 falls after the first N,
  // so its failure lands in a later turn than a1.
  std::vector<std::string> targets{"a1"};
  for (std::size_t i = 1; i < action::kTargetsPerWrite; ++i) targets.push_back("a1");
  for (std::size_t i = 1; i < action::kTargetsPerWrite; ++i)
    targets.push_back(std::format("u{}", i));
  targets.push_back("c1");
  const auto cut = copy_.post("/batch", batch(targets));
  EXPECT_EQ(cut.status, 500) << cut.body;
  // a2 shares a1's conversation and so gets the tag too, although the request as a whole answered
  // 500.
  EXPECT_EQ(query("SELECT DISTINCT message_id FROM tags WHERE tag LIKE 'landing:%' ORDER BY 1"),
            (Lines{"a1", "a2"}))
      << "the first turn, with its repeats of a1, committed before the last target failed";

  std::vector<std::string> huge;
  // The <= makes one id more than kBatchTargets, all distinct, so the list is just over the limit.
  for (std::size_t i = 0; i <= action::kBatchTargets; ++i) huge.push_back(std::format("b{}", i));
  const auto refused = copy_.post("/batch", batch(std::move(huge)));
  // On failure only the first 200 characters are printed, because an answer for so many targets
  // could be very long.
  ASSERT_EQ(refused.status, 413) << refused.body.substr(0, 200);
  EXPECT_EQ(refused.error(), "a batch takes at most 100000 distinct targets");
}

TEST_F(Batches, AViewerChangesNothingNotEvenWhatIsRead) {
  const ApiState state{.authenticator = ActiveAuthenticator(LocalTokenAuth{"x"}),
                       .workspaces = copy_.workspace()};
  // Builds the request by hand with the workspace and a viewer Member in its extensions, which the
  // handler reads in place of a sign-in.
  auto as_viewer = [&](std::string_view action) {
    http::Request request("POST", "/batch", {},
                          std::format(R"({{"action": {}, "targets": ["a1"]}})", action));
    request.headers().set("content-type", "application/json");
    request.extensions().insert(copy_.workspace());
    request.extensions().insert(Member{.person = "p", .workspace = "w", .role = Role::viewer});
    return runtime_.block_on(batch_actions(state, std::move(request))).status();
  };
  EXPECT_EQ(as_viewer(R"({"kind": "read", "seen": false})"), 403);
  EXPECT_EQ(as_viewer(R"({"kind": "pin", "pinned": true})"), 403);
  // Even marking as read is refused, though it only records that something was seen; the empty
  // table below confirms it.
  EXPECT_EQ(as_viewer(R"({"kind": "read", "seen": true})"), 403);
  EXPECT_TRUE(query("SELECT message_id FROM seen").empty());
}

}  // namespace
}  // namespace zarno::server::api
