/*
 * Checks how a person connects assistants to a workspace, sets their permissions, and approves or
 * denies the actions they ask for. The fixture signs up Ada with one mail account and can write
 * action rows straight into the registry, so approvals and activity can be tested without an
 * assistant making requests. Tests then call the routes as Ada, or as one of her assistants by
 * naming its client in the headers.
 */
#include <format>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/ids.hpp"
#include "server/tests/hosted/hosted_fixture.hpp"
#include "server/tests/support/reply_schema.hpp"

namespace zarno::server::testing {
namespace {

json::Value body_of(const http::Response& response) { return must(json::parse(response.body())); }

class HostedAssistants : public HostedFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    workspace = signed_up("ada@x.test");
    ada = person("ada@x.test");
    auto copy = must(hosted().open_workspace(workspace));
    auto bucket = must(copy->open());
    // Assistants are connected by account name, so "home" must exist before a test can connect
    // one.
    must(bucket.upsert_account(AccountRecord{.name = "home", .email = "ada@x.test"}));
  }

  // An action of Ada's assistant as the service that receives its requests records it.
  std::int64_t recorded(std::string_view client, std::string_view label,
                        std::optional<std::int64_t> expires, std::string_view outcome = "held") {
    auto registry = hosted().registry();
    // The label names the permission that the action needs, such as "send" or "read", and is what
    // an approval is checked against. An empty expires is stored as NULL, which the tests use for
    // actions that were never held.
    must(registry->connection().run(
        "INSERT INTO assistant_actions(person, workspace, action, created, expires, outcome, "
        "request) VALUES (?1, ?2, json_object('client', ?3, 'assistant', 'A', 'operation', "
        "'op', 'label', ?4, 'summary', 's'), 1, ?5, ?6, '{\"asked\":true}')",
        ada, workspace, client, label, expires, outcome));
    // SQLite keeps the last row id per connection, so it is read from the connection that did the
    // insert, before anything else is inserted there. Tests put it in the approval paths.
    return registry->connection().last_insert_rowid();
  }

  std::string workspace;
  // The person id, not the address; it fills the person column of recorded actions.
  std::string ada;
};

TEST_F(HostedAssistants, ConnectsAnAssistantToKnownAccountsWithDefaultPermissions) {
  const auto me = as("ada@x.test");
  // The first body is wrong twice, with a blank name and no accounts, and the name is reported
  // first. Account names are matched by case, so "Home" does not find "home".
  const struct {
    std::string_view body;
    std::string_view error;
  } refused[] = {
      {R"({"name":"  ","accounts":[]})", "an assistant needs a name"},
      {R"({"name":"A","accounts":[]})", "an assistant needs at least one account"},
      {R"({"name":"A","accounts":["Home"]})", "unknown account \"Home\""},
  };
  for (const auto& [body, error] : refused) {
    const auto answer = call("PUT", "/assistants/scribe", me, std::string(body));
    EXPECT_EQ(answer.status(), 400);
    EXPECT_EQ(body_of(answer).at("error").as_string(), error);
  }
  ASSERT_EQ(
      call("PUT", "/assistants/scribe", me, R"({"name":" Scribe ","accounts":["home"]})").status(),
      200);
  const auto listed = call("GET", "/assistants", me);
  EXPECT_EQ(body_of(listed).at("assistants").at(0).at("name"), "Scribe");
  const auto openapi = call("GET", "/openapi.json", {}).body();
  EXPECT_EQ(reply_schema_problem(openapi, "get", "/assistants", 200, listed.body()), "valid");

  const auto defaults = call("GET", "/assistants/scribe/permissions", me);
  EXPECT_EQ(defaults.body(), json::write(Permissions{}));
  const auto set = call("PUT", "/assistants/scribe/permissions", me,
                        R"({"read":"allow_always","drafts":"off","organize":"off",)"
                        R"("senders":"off","rules_settings":"off","send":"allow_always",)"
                        R"("destructive":"off"})");
  // The body leaves out people, which falls back to asking every time. That is not true of all
  // fields: the next request gives only read and is refused with 422.
  EXPECT_EQ(body_of(set).at("people"), "ask_every_time");
  EXPECT_EQ(call("PUT", "/assistants/scribe/permissions", me, R"({"read":"off"})").status(), 422);
  EXPECT_EQ(call("GET", "/assistants/nobody/permissions", me).status(), 404);
  // Deleting an unknown assistant succeeds, so a delete can be repeated, while reading its
  // permissions gives 404.
  EXPECT_EQ(call("DELETE", "/assistants/nobody", me).status(), 204);
}

TEST_F(HostedAssistants, OfTwoRacingApprovalsOnlyOneFinishesTheAction) {
  ASSERT_EQ(call("PUT", "/assistants/scribe", as("ada@x.test"),
                 R"({"name":"Scribe","accounts":["home"]})")
                .status(),
            200);
  // Both approvals answer alike, so the replies cannot show a double finish. The trigger adds a
  // row for each update that sets the outcome to 'failed'. It is temporary and exists only on this
  // connection, which the count below must use too.
  must(hosted().registry()->connection().run_script(
      "CREATE TEMP TABLE finished(id INTEGER);"
      "CREATE TEMP TRIGGER count_finishes AFTER UPDATE OF outcome ON assistant_actions "
      "WHEN new.outcome = 'failed' BEGIN INSERT INTO finished VALUES (new.id); END;"));
  // Expires ten minutes from now, so the action is still open when both approvals arrive. The
  // assistant has default permissions, under which "send" is off, so approving it ends in
  // 'failed'.
  const auto id = recorded("scribe", "send", now_ms() + 600'000);
  const auto approve = [&] {
    // The coroutine takes its values as parameters, which are kept in its frame. Captures would
    // live in the lambda object, which is gone once this statement ends, while the task may still
    // be running.
    return runtime().spawn([](HostedAssistants* test, std::string target) -> http::Task<int> {
      co_return (co_await test->router().dispatch(
                     http::Request("POST", std::move(target), as("ada@x.test"))))
          .status();
    }(this, std::format("/assistant-approvals/{}/approve", id)));
  };
  // Both are started before either is waited for, so that they can overlap.
  auto first = approve();
  auto second = approve();
  EXPECT_EQ(runtime().block_on(first.join()), 200);
  EXPECT_EQ(runtime().block_on(second.join()), 200);
  EXPECT_EQ(
      must(hosted().registry()->connection().one<std::int64_t>("SELECT count(*) FROM finished")),
      1);
  // A denial that comes after the action was settled changes nothing and returns the record as it
  // stands.
  const auto record =
      body_of(call("POST", std::format("/assistant-approvals/{}/deny", id), as("ada@x.test")));
  EXPECT_EQ(record.at("outcome"), "failed");
  EXPECT_EQ(record.at("reason"), "The \"send\" permission is off for this assistant.");

  // An expiry of 1 is long past, so approving reports "expired" and the action is not carried out.
  const auto lapsed = recorded("scribe", "read", 1);
  EXPECT_EQ(body_of(call("POST", std::format("/assistant-approvals/{}/approve", lapsed),
                         as("ada@x.test")))
                .at("outcome"),
            "expired");
  // This action was never held for approval, so there is nothing to deny and the answer is 404.
  const auto unheld = recorded("scribe", "read", std::nullopt, "succeeded");
  EXPECT_EQ(
      call("POST", std::format("/assistant-approvals/{}/deny", unheld), as("ada@x.test")).status(),
      404);
  EXPECT_EQ(call("POST", "/assistant-approvals/x/deny", as("ada@x.test")).status(), 400);
}

TEST_F(HostedAssistants, AnAssistantSeesOnlyItsOwnActivity) {
  for (const auto* client : {"scribe", "other"}) {
    ASSERT_EQ(call("PUT", std::format("/assistants/{}", client), as("ada@x.test"),
                   R"({"name":"A","accounts":["home"]})")
                  .status(),
              200);
  }
  recorded("scribe", "read", std::nullopt, "succeeded");
  recorded("other", "read", std::nullopt, "failed");
  recorded("other", "read", now_ms() + 600'000);

  const auto everything = body_of(call("GET", "/assistant-activity", as("ada@x.test")));
  EXPECT_EQ(everything.as_array().size(), 3u);
  // A limit of 0 is treated as 1: two of the three actions remain after the offset, and one comes
  // back.
  EXPECT_EQ(body_of(call("GET", "/assistant-activity?limit=0&offset=1", as("ada@x.test")))
                .as_array()
                .size(),
            1u);
  // Of the three, only the last was recorded as held, so it alone waits for approval.
  EXPECT_EQ(body_of(call("GET", "/assistant-approvals", as("ada@x.test"))).as_array().size(), 1u);

  const auto own = body_of(call("GET", "/assistant-activity", as("ada@x.test", {}, "scribe")));
  ASSERT_EQ(own.as_array().size(), 1u);
  EXPECT_EQ(own.at(0).at("client"), "scribe");
  // Asking for another client does not widen what an assistant sees. The reply is an empty list,
  // not an error.
  const auto asked_for_other =
      call("GET", "/assistant-activity?client=other", as("ada@x.test", {}, "scribe"));
  EXPECT_EQ(asked_for_other.body(), "[]");
}

}  // namespace
}  // namespace zarno::server::testing
