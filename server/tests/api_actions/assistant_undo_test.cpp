/*
 * Checks that undoing an assistant's recorded action restores the mail, queues the matching
 * provider writes and updates the record. Each test writes a succeeded action straight into the
 * registry, with its undo data as JSON, and then runs the undo handler through a small router of
 * its own. The bucket belongs to the served copy, while people and action records live in an
 * in-memory registry. Results are therefore read from both stores.
 */
#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/assistant/approvals.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/write_back.hpp"
#include "server/src/workspaces/hosted.hpp"
#include "server/tests/api_actions/actions_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::message;
using testing::texts;
using Lines = std::vector<std::string>;

// Inside this namespace a plain testing:: means the fixture's own namespace, so GoogleTest's needs
// the leading colons.
class AssistantUndo : public ::testing::Test {
 protected:
  AssistantUndo() {
    auto bucket = copy_.open();
    // The two messages differ in what matters here: a1 has a provider handle and c1 has none.
    testing::store(bucket, {message("a1", "ta", 1), message("c1", "tc", 2, false)});
    workspace_ = must(hosted_->registry()->invite("ada@x.test"));
    // The invitation above must come first, since this reads the id of the person it left in the
    // registry.
    person_ = must(hosted_->registry()->connection().one<std::string>("SELECT id FROM people"));
  }

  // Skips the assistant's own path and inserts the finished record, so a test picks the exact undo
  // data. The returned row id is the one the undo path takes.
  std::int64_t succeeded(std::string_view undo, std::string_view client = "scribe") {
    auto registry = hosted_->registry();
    must(registry->connection().run(
        "INSERT INTO assistant_actions(person, workspace, action, created, outcome, undo) "
        "VALUES (?1, ?2, json_object('client', ?3, 'assistant', 'Scribe', 'operation', 'op', "
        "'label', 'organize', 'summary', 's'), 1, 'succeeded', ?4)",
        person_, workspace_, client, undo));
    return registry->connection().last_insert_rowid();
  }

  // The undo endpoint's answer for the member in this role, with an assistant's token when a
  // client is given.
  http::Task<http::Response> undo(std::int64_t id, Role role = Role::owner,
                                  std::optional<std::string> client = std::nullopt) {
    // The router and the handler's captures live in this coroutine's frame, so the response is
    // awaited and buffered here before the frame ends.
    http::Router router;
    router.route("POST", "/assistant-activity/{id}/undo", [&, role, client](http::Request request) {
      request.extensions().insert(copy_.workspace());
      request.extensions().insert(Member{person_, workspace_, role, hosted_, hosted_->approvals()});
      // Only with a client does the request count as an assistant's; otherwise it is the member's
      // own.
      if (client) request.extensions().insert(AssistantCaller{*client});
      return undo_action(ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{"x"}),
                                  .workspaces = hosted_},
                         std::move(request));
    });
    co_return co_await http::buffered(co_await router.dispatch(
        http::Request("POST", std::format("/assistant-activity/{}/undo", id))));
  }
  http::Response undo_now(std::int64_t id, Role role = Role::owner,
                          std::optional<std::string> client = std::nullopt) {
    return runtime_.block_on(undo(id, role, std::move(client)));
  }

  Lines query(std::string_view sql) {
    auto bucket = copy_.open();
    return texts(bucket, sql);
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "undo", .threads = 2}};
  testing::ServedCopy copy_{runtime_, testing::bucket_file(dir_, "copy")};
  // Declared after the folder, the runtime and the copy because it uses the folder and the
  // runtime, and is thus destroyed before them.
  std::shared_ptr<Hosted> hosted_ = std::make_shared<Hosted>(
      dir_.path(), must(Registry::open(":memory:")), runtime_, mock_batch_writer());
  std::string workspace_;
  std::string person_;
};

// A pin that still waits to be written to the provider would put back what a local-only undo
// changed, so the undo queues the reverse write for every message that has a handle.
TEST_F(AssistantUndo, QueuesTheReverseOfAPinThatAMessageWithAHandleStillWaitsFor) {
  // Leaves a pin write for a1 waiting, the state that the undo has to reverse.
  ASSERT_TRUE(write_back_message(copy_.workspace(), "a1", provider::Pin{}, true));
  const auto id = succeeded(R"({"Pin":{"restore":[["c1","local"]],"remove":[["a1","local"]]}})");
  const auto answer = undo_now(id);
  ASSERT_EQ(answer.status(), 200) << answer.body();
  const auto record = must(json::parse(answer.body()));
  EXPECT_EQ(record.at("outcome"), "undone");
  EXPECT_EQ(record.at("can_undo"), false);
  // Only the unpin is left for a1: the pin queued at the start no longer waits beside it.
  EXPECT_EQ(query("SELECT kind FROM provider_writes WHERE message_id = 'a1' ORDER BY id"),
            (Lines{"unpin"}));
  // c1 gets its pin back locally even though it has no handle, and a1 loses the one it had.
  EXPECT_EQ(query("SELECT message_id FROM tags WHERE tag = 'is:pinned' ORDER BY 1"), (Lines{"c1"}));
}

TEST_F(AssistantUndo, OfTwoRacingUndosOnlyOneRestores) {
  // The trigger adds a row each time an outcome is set to undone, so a second finish would show
  // even though the record would look the same. A TEMP trigger fires only for the connection that
  // made it, so the undos must go through this registry's connection.
  must(hosted_->registry()->connection().run_script(
      "CREATE TEMP TABLE finished(id INTEGER);"
      "CREATE TEMP TRIGGER count_finishes AFTER UPDATE OF outcome ON assistant_actions "
      "WHEN new.outcome = 'undone' BEGIN INSERT INTO finished VALUES (new.id); END;"));
  const auto id = succeeded(R"({"Read":{"ids":["a1"],"was_unread":true}})");
  // Both undos are spawned before either is joined, so the runtime's two threads can run them at
  // the same time.
  auto first = runtime_.spawn(undo(id));
  auto second = runtime_.spawn(undo(id));
  const auto one = runtime_.block_on(first.join());
  const auto other = runtime_.block_on(second.join());
  EXPECT_EQ(one.status(), 200);
  // The loser of the race is not an error: it also answers 200, while the count below shows a
  // single finish.
  EXPECT_EQ(other.status(), 200);
  EXPECT_EQ(
      must(hosted_->registry()->connection().one<std::int64_t>("SELECT count(*) FROM finished")),
      1);
  EXPECT_EQ(query("SELECT kind FROM provider_writes WHERE message_id = 'a1'"),
            (Lines{"mark_unread"}));
  EXPECT_EQ(must(json::parse(undo_now(id).body())).at("outcome"), "undone");
}

TEST_F(AssistantUndo, KeepsTheRecordForAnotherTryWhenRestoringFails) {
  // The undo must take c1 out of the trash at the provider, which fails because c1 has no handle.
  const auto id =
      succeeded(R"({"Move":{"thread":"tc","state":null,"landings":[],"trashed":["c1"]}})");
  const auto failed = undo_now(id);
  EXPECT_EQ(failed.status(), 404) << failed.body();
  const auto after = must(hosted_->registry()->assistant_action(person_, workspace_, id));
  // The failure is kept as the record's reason, but the outcome stays succeeded and can_undo stays
  // true, so a later try is possible.
  EXPECT_EQ(after->activity.outcome, "succeeded");
  EXPECT_TRUE(after->activity.can_undo);
  EXPECT_EQ(after->activity.reason,
            "message \"c1\" has no stored provider handle; re-pull to refresh");

  // A restore attempt would answer 404 as above, so 403 shows that the role is checked first.
  EXPECT_EQ(undo_now(id, Role::viewer).status(), 403);
  // An assistant undoes only its own actions.
  EXPECT_EQ(undo_now(id, Role::owner, "another").status(), 404);
  // The stored undo is the JSON text null, which marks an action that cannot be undone.
  const auto none = succeeded("null");
  EXPECT_EQ(undo_now(none).body(), R"({"error":"This action has no undo."})");
}

}  // namespace
}  // namespace zarno::server::api
