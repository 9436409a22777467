/*
 * Walks the server's route table and sends a request to each ordinary workspace route as every
 * kind of caller, comparing the refusals with what roles and permissions allow. The setup makes
 * one workspace with an owner, an admin, a user and a viewer, a second workspace for a stranger,
 * and an assistant that is granted one account. Requests carry placeholder parameters and empty
 * JSON bodies, so the walk looks at which gate refused and not at whether the handler succeeded.
 * Further tests cover saved permissions, separation between workspaces and the published API
 * document.
 */
#include <format>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/tests/hosted/hosted_fixture.hpp"

namespace zarno::server::testing {
namespace {

using api::Group;
using api::RouteRow;

// The request path of a route template, every parameter named "x".
std::string concrete(std::string_view path) {
  // Braces and the name between them are replaced by a single x, written at the opening brace:
  // "/people/{id}/role" becomes "/people/x/role".
  std::string out;
  bool inside = false;
  for (const char c : path) {
    if (c == '{') {
      inside = true;
      out += 'x';
    } else if (c == '}') {
      inside = false;
    } else if (!inside) {
      out += c;
    }
  }
  return out;
}

// Gives an empty string when the body is not a JSON object or has no textual code, so an answer
// from a handler can be compared with a gate's code without failing the parse.
std::string code_of(const http::Response& answer) {
  const auto body = json::parse(answer.body());
  if (!body || !body->is_object()) return {};
  const auto* code = body->get_object().if_contains("code");
  return code != nullptr && code->is_string() ? std::string(code->get_string()) : "";
}

class RouteWalk : public HostedFixture, public ::testing::Test {
 protected:
  // The order matters: the workspace id comes from the owner's sign-up and is needed by the
  // invitations, and the home account is added before the assistant is granted it. At the end of
  // the setup the grant therefore covers the whole workspace.
  void SetUp() override {
    workspace = signed_up("ada@x.test");
    invite(workspace, "amy@x.test", Role::admin);
    invite(workspace, "cy@x.test", Role::user);
    invite(workspace, "vi@x.test", Role::viewer);
    elsewhere = signed_up("out@x.test");
    add_account(workspace, "home");
    add_account(elsewhere, "secret");
    ASSERT_EQ(call("PUT", "/assistants/scribe", as("ada@x.test"),
                   R"({"name":"Scribe","accounts":["home"]})")
                  .status(),
              200);
  }

  void add_account(const std::string& id, std::string name) {
    auto copy = must(hosted().open_workspace(id));
    ASSERT_TRUE(copy);
    auto bucket = must(copy->open());
    must(bucket.upsert_account(AccountRecord{.name = std::move(name), .email = "a@x.test"}));
  }

  // The answer to the route for the caller, with a JSON body for the methods that take one.
  http::Response request(const RouteRow& row, http::Headers headers) {
    // An empty object is enough to get a request as far as the handler, which may then refuse it
    // for its own reasons.
    const bool sends = row.method != "GET" && row.method != "DELETE";
    return call(std::string(row.method), concrete(row.path), std::move(headers), sends ? "{}" : "");
  }

  std::string workspace;
  std::string elsewhere;
};

// Each caller gets past the gates exactly when its role and, for an assistant, its permissions
// allow the route; a refusal names which gate refused.
TEST_F(RouteWalk, EachCallerGetsExactlyWhatItsRoleAndPermissionsAllow) {
  const struct {
    std::string_view email;
    Role role;
  } members[] = {{"ada@x.test", Role::owner},
                 {"amy@x.test", Role::admin},
                 {"cy@x.test", Role::user},
                 {"vi@x.test", Role::viewer}};
  int walked = 0;
  for (const auto& row : api::route_table()) {
    // Event streams are left out because the fixture reads an answer's body to its end before
    // returning it.
    if (row.group != Group::workspace || row.demo || row.endpoint == nullptr ||
        row.reply == api::Reply::event_stream) {
      continue;
    }
    ++walked;
    const auto where = std::format("{} {}", row.method, row.path);
    for (const auto& [email, role] : members) {
      const auto answer = request(row, as(email, workspace));
      // The expected result is worked out from the role and the route's need, so a new row in the
      // table is covered without a new line here.
      const bool allowed = api::permit(role, api::need(row.method, row.path)).has_value();
      if (allowed) {
        // An allowed caller may still get an error, since the path names things called x and the
        // body is empty. Only the "role" code would mean that the gate refused.
        EXPECT_NE(code_of(answer), "role") << where << " as " << email << ": " << answer.body();
      } else {
        EXPECT_EQ(answer.status(), 403) << where << " as " << email;
        EXPECT_EQ(code_of(answer), "role") << where << " as " << email;
      }
    }
    // This person is signed up and owns a workspace, so the refusal comes from not belonging to
    // this one.
    const auto stranger = request(row, as("out@x.test", workspace));
    EXPECT_EQ(code_of(stranger), "not_a_member") << where;

    const auto by_assistant = request(row, as("ada@x.test", workspace, "scribe"));
    // The assistant has no saved permissions yet, so the defaults decide. The comparison works
    // both ways: an open permission must not be refused by the assistant gate, and a permission
    // that is off or asks every time must be.
    const bool open = Permissions{}.of(row.permission) == Mode::allow_always;
    EXPECT_EQ(by_assistant.status() == 403 && code_of(by_assistant) == "assistant", !open)
        << where << ": " << by_assistant.body();
    const auto unknown = request(row, as("ada@x.test", workspace, "unknown"));
    EXPECT_EQ(code_of(unknown), "assistant") << where;
  }
  // Guards against a walk that passes because the filter above skipped nearly everything; at least
  // 81 routes must have been tried.
  EXPECT_GT(walked, 80);

  // The desktop's own client is the person's, not an assistant's.
  EXPECT_EQ(call("DELETE", "/people/nobody", as("ada@x.test", workspace, "zarno-desktop")).status(),
            404);
  // Neither of these requests names a workspace. An assistant may list the workspaces but may not
  // delete the person.
  EXPECT_EQ(call("GET", "/workspaces", as("ada@x.test", {}, "scribe")).status(), 200);
  EXPECT_EQ(code_of(call("DELETE", "/me", as("ada@x.test", {}, "scribe"))), "assistant");
}

// The gate reads the person's saved settings, not the defaults: each mode of a permission gives
// its own answer.
TEST_F(RouteWalk, AnAssistantIsHeldToThePermissionsThePersonSaved) {
  ASSERT_EQ(call("PUT", "/assistants/scribe/permissions", as("ada@x.test", workspace),
                 R"({"read":"off","drafts":"allow_always","organize":"allow_always",)"
                 R"("senders":"ask_every_time","rules_settings":"off","people":"off",)"
                 R"("send":"allow_always","destructive":"off"})")
                .status(),
            200);
  const auto scribe = [&] { return as("ada@x.test", workspace, "scribe"); };
  const auto error_of = [](const http::Response& answer) {
    const auto body = json::parse(answer.body());
    return body && body->is_object() && body->get_object().contains("error")
               ? std::string(body->at("error").as_string())
               : std::string();
  };

  const auto read = call("GET", "/accounts", scribe());
  EXPECT_EQ(read.status(), 403);
  EXPECT_EQ(error_of(read), "The \"read\" permission is off for this assistant.");
  const auto screened = call("POST", "/screen", scribe(), "{}");
  EXPECT_EQ(error_of(screened),
            "The \"senders\" permission asks every time, so this assistant must ask the person "
            "first.");
  // Sending is allowed always now, so the request reaches the handler, which judges its body.
  const auto sent = call("POST", "/send", scribe(), "{}");
  EXPECT_NE(code_of(sent), "assistant") << sent.body();
}

TEST_F(RouteWalk, NobodyReadsAnotherWorkspacesMail) {
  const auto own = call("GET", "/accounts", as("vi@x.test", workspace));
  ASSERT_EQ(own.status(), 200) << own.body();
  // The quotes match the name as a complete JSON string. The search for "secret" has none, so it
  // finds the word anywhere in the body.
  EXPECT_NE(own.body().find("\"home\""), std::string::npos);
  EXPECT_EQ(own.body().find("secret"), std::string::npos);
  EXPECT_EQ(code_of(call("GET", "/accounts", as("vi@x.test", elsewhere))), "not_a_member");
  // Without a workspace header the answer comes from the workspace this person owns.
  const auto theirs = call("GET", "/accounts", as("out@x.test"));
  EXPECT_NE(theirs.body().find("secret"), std::string::npos);
  EXPECT_EQ(theirs.body().find("\"home\""), std::string::npos);

  // An assistant must be granted every account of the workspace it reads.
  add_account(workspace, "work");
  // Scribe was granted only "home", so the new "work" account falls outside its grant and the
  // whole request is refused, not just that account's part.
  EXPECT_EQ(code_of(call("GET", "/accounts", as("ada@x.test", workspace, "scribe"))), "assistant");
}

TEST(OpenApi, ListsEveryOperationAndSaysWhatEachRoleMayDo) {
  HostedFixture fixture;
  const auto document = json::parse(fixture.call("GET", "/openapi.json", {}).body());
  ASSERT_TRUE(document);
  int operations = 0;
  for (const auto& [path, methods] : document->at("paths").as_object()) {
    for (const auto& [method, operation] : methods.as_object()) {
      // OpenAPI allows "parameters" beside the methods of a path, and it is not an operation.
      if (method != "parameters") ++operations;
    }
  }
  // The count is exact, so adding or removing a documented operation means changing it here.
  EXPECT_EQ(operations, 100);
  EXPECT_EQ(document->at("components").at("schemas").at("Role").at("description"),
            "What a person may do in a workspace. The owner is an admin and the one the workspace "
            "belongs\n to; admins change everything, users everything but the workspace's "
            "Settings, viewers nothing.");
}

}  // namespace
}  // namespace zarno::server::testing
