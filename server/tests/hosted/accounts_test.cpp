/*
 * Sends requests to the hosted server's routes as several people and checks what each role may do,
 * which workspace a request reaches and what remains after changes and deletions. A test signs up
 * an owner, invites others with a role, then makes calls with headers built for one address and,
 * optionally, one workspace. An invited person joins with their first request and is listed as
 * invited until then, so the order of calls matters. Results are read from the replies, and from
 * the registry or the disk where a reply cannot show them.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/api/route_table.hpp"
#include "server/tests/hosted/hosted_fixture.hpp"
#include "server/tests/support/reply_schema.hpp"
#include "server/tests/support/socket_client.hpp"

namespace zarno::server::testing {
namespace {

json::Value body_of(const http::Response& response) { return must(json::parse(response.body())); }

class HostedAccounts : public HostedFixture, public ::testing::Test {};

TEST_F(HostedAccounts, AFirstSignInClaimsItsInvitationOrRegistersAnOwner) {
  const auto home = signed_up("ada@x.test");
  invite(home, "bo@x.test", Role::user);

  // The address matches in any letter case; the invitation is all Bo gets.
  const auto bo = call("GET", "/workspaces", as("BO@x.test"));
  ASSERT_EQ(bo.status(), 200) << bo.body();
  EXPECT_EQ(
      bo.body(),
      std::format(R"({{"workspaces":[{{"id":"{}","name":"Ada's workspace","role":"user"}}]}})",
                  home));
  // Claiming an invitation must not also register a workspace of Bo's own, which the reply above
  // would not explain if it merely left one out.
  const auto bo_id = person("bo@x.test");
  EXPECT_TRUE(must(hosted().registry()->owned(bo_id)).empty());

  const auto cy = call("GET", "/workspaces", as("cy@x.test"));
  EXPECT_EQ(body_of(cy).at("workspaces").at(0).at("name"), "Cy's workspace");
  EXPECT_EQ(body_of(cy).at("workspaces").at(0).at("role"), "owner");
  const auto openapi = call("GET", "/openapi.json", {}).body();
  EXPECT_EQ(reply_schema_problem(openapi, "get", "/workspaces", 200, cy.body()), "valid");

  // The plain secret names no address, so it cannot sign anyone up.
  http::Headers plain;
  plain.set("authorization", std::format("Bearer {}", kHostedSecret));
  const auto refused = call("GET", "/workspaces", plain);
  // The secret is accepted as a credential but carries no verified address, hence 403 with its own
  // code.
  EXPECT_EQ(refused.status(), 403);
  EXPECT_EQ(body_of(refused).at("code"), "email_unverified");
}

TEST_F(HostedAccounts, RefusesARoleBeforeReadingItsBody) {
  const auto home = signed_up("ada@x.test");
  invite(home, "vi@x.test", Role::viewer);
  invite(home, "us@x.test", Role::user);
  // A listening server is needed here because the test is about what happens before a body has
  // come in over a socket.
  auto server = must(http::Server::start(runtime(), router()));
  // Each body is declared and never sent, so only an answer that comes before it arrives.
  const auto put = [&](std::string_view email, std::string_view path) {
    const auto token = api::LocalTokenAuth::person_token(kHostedSecret, email);
    return api::testing::fetch(server.port(), "PUT", path, token, api::kMessageBodyLimit).status;
  };
  // The two roles stop at different points: a viewer may not write a draft, and a user, who ranks
  // higher, still may not write a rule.
  EXPECT_EQ(put("vi@x.test", "/drafts/d1"), 403);
  EXPECT_EQ(put("us@x.test", "/rules/r1"), 403);
}

TEST_F(HostedAccounts, SelectsTheNamedWorkspaceOrTheOnlyOne) {
  const auto home = signed_up("ada@x.test");
  const auto other = signed_up("bo@x.test");
  // No header and an empty header are different cases. Without one, Ada's single workspace is
  // chosen; an empty one counts as a name that matches no membership. The control character 0x7f
  // makes the value malformed, so it gets 400 before membership matters. An empty code here means
  // that the reply's code is not checked.
  const struct {
    std::optional<std::string> header;
    int status;
    std::string_view code;
  } cases[] = {
      {std::nullopt, 200, ""},   {home, 200, ""},    {other, 403, "not_a_member"},
      {"", 403, "not_a_member"}, {"w\x7f", 400, ""},
  };
  for (const auto& c : cases) {
    const auto answer = call("GET", "/workflow", as("ada@x.test", c.header));
    EXPECT_EQ(answer.status(), c.status) << answer.body();
    if (!c.code.empty()) EXPECT_EQ(body_of(answer).at("code").as_string(), c.code);
  }
  // With a second membership there is no longer an only workspace to fall back on, so the request
  // that succeeded without a header above now has to name one.
  invite(other, "ada@x.test", Role::viewer);
  const auto unnamed = call("GET", "/workflow", as("ada@x.test"));
  EXPECT_EQ(unnamed.status(), 400);
  EXPECT_EQ(body_of(unnamed).at("code"), "workspace_required");
  EXPECT_EQ(call("GET", "/workflow", as("ada@x.test", other)).status(), 200);
}

TEST_F(HostedAccounts, KeepsOneOwnerWhoCanBeNeitherDemotedNorRemoved) {
  const auto home = signed_up("ada@x.test");
  invite(home, "amy@x.test", Role::admin);
  invite(home, "cy@x.test", Role::user);
  const auto ada = person("ada@x.test");
  // The invitation already gives Cy a person id, so he can be managed before his first sign-in.
  const auto cy = person("cy@x.test");
  const auto owner_error =
      R"({"error":"A workspace has one owner, who stays its owner.","code":"owner"})";

  // This is also Amy's first request, so it claims her admin invitation before the change is
  // judged. Being admin gets her past the role check, and the owner rule then answers 409.
  const auto demoted = call("PATCH", "/people/" + ada, as("amy@x.test"), R"({"role":"admin"})");
  EXPECT_EQ(demoted.status(), 409);
  EXPECT_EQ(demoted.body(), owner_error);
  // Even the owner cannot remove herself this way; deleting the account through /me is a separate
  // route.
  EXPECT_EQ(call("DELETE", "/people/" + ada, as("ada@x.test")).body(), owner_error);
  // The rule works in both directions: nobody can be made a second owner either, not even by the
  // current one.
  EXPECT_EQ(call("PATCH", "/people/" + cy, as("ada@x.test"), R"({"role":"owner"})").body(),
            owner_error);
  const auto unknown = call("PATCH", "/people/nobody", as("ada@x.test"), R"({"role":"user"})");
  EXPECT_EQ(unknown.status(), 404);
  EXPECT_EQ(body_of(unknown).at("error"), "unknown person \"nobody\"");

  const auto changed = call("PATCH", "/people/" + cy, as("amy@x.test"), R"({"role":"viewer"})");
  ASSERT_EQ(changed.status(), 200) << changed.body();
  const auto people = body_of(changed).at("people").as_array();
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].at("role"), "owner");
  // The list starts with the owner, and Cy comes last. He has made no request yet, so his new role
  // changes the open invitation and his state stays "invited".
  EXPECT_EQ(people[2].at("role"), "viewer");
  EXPECT_EQ(people[2].at("state"), "invited");
  const auto openapi = call("GET", "/openapi.json", {}).body();
  EXPECT_EQ(reply_schema_problem(openapi, "patch", "/people/{person}", 200, changed.body()),
            "valid");

  // Cy joins here with the changed role, viewer. The answer is "role" and not "owner", so the
  // caller's role is checked before the target is looked at.
  const auto by_viewer = call("DELETE", "/people/" + ada, as("cy@x.test"));
  EXPECT_EQ(body_of(by_viewer).at("code"), "role");
  // An admin may rename the workspace, and the spaces around the name are trimmed before it is
  // stored.
  const auto renamed = call("PATCH", "/workspace", as("amy@x.test"), R"({"name":"  Team  "})");
  EXPECT_EQ(body_of(renamed).at("workspaces").at(0).at("name"), "Team");
}

TEST_F(HostedAccounts, DeletingTheAccountRemovesItsFilesAndRefusesItsTokens) {
  const auto home = signed_up("ada@x.test");
  ASSERT_EQ(call("GET", "/workflow", as("ada@x.test")).status(), 200);
  // The database has to be there first, or its absence after the deletion would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(hosted().folder(home) / "zarno.db"));
  invite(home, "bo@x.test", Role::viewer);

  // Bo has never signed in, yet his open invitation alone is enough to block the deletion.
  // Removing him by his person id withdraws it.
  const auto blocked = call("DELETE", "/me", as("ada@x.test"));
  EXPECT_EQ(blocked.status(), 409);
  EXPECT_EQ(body_of(blocked).at("error"),
            "Remove the other people and open invitations from Ada's workspace before deleting "
            "your account.");
  ASSERT_EQ(call("DELETE", "/people/" + person("bo@x.test"), as("ada@x.test")).status(), 200);

  EXPECT_EQ(call("DELETE", "/me", as("ada@x.test")).status(), 204);
  EXPECT_FALSE(std::filesystem::exists(hosted().folder(home)));
  EXPECT_EQ(hosted().workspace(home), std::nullopt);
  // The address could otherwise register afresh, as any first sign-in does. The deleted account is
  // remembered instead, so the request gets 401, and the last check shows that it did not bring
  // the person back into the registry.
  const auto after = call("GET", "/workflow", as("ada@x.test"));
  EXPECT_EQ(after.status(), 401);
  EXPECT_EQ(
      after.body(),
      R"({"error":"Your Zarno account was deleted. Sign in again.","code":"account_deleted"})");
  EXPECT_FALSE(must(hosted().registry()->has("ada@x.test")));
}

}  // namespace
}  // namespace zarno::server::testing

namespace zarno::server::testing {
namespace {

TEST_F(HostedAccounts, KeepsEachMembersStartSpaceAndPushTokensInTheDirectory) {
  const auto home = signed_up("ada@x.test");
  invite(home, "cy@x.test", Role::user);
  const auto added = call("POST", "/spaces", as("ada@x.test"), R"({"label":"Work"})");
  ASSERT_EQ(added.status(), 200) << added.body();
  // A newly added space is last in the list, so back() picks "Work" whatever spaces the workspace
  // started with.
  const auto space = body_of(added).at("spaces").as_array().back().at("name").as_string();

  const auto put = call("PUT", "/settings", as("cy@x.test"),
                        std::format(R"({{"start_space":"{}"}})", std::string_view(space)));
  ASSERT_EQ(put.status(), 200) << put.body();
  EXPECT_EQ(body_of(put).at("start_space"), space);
  // The start space belongs to the person who set it: Cy's choice leaves Ada's unset although they
  // share the workspace.
  EXPECT_TRUE(body_of(call("GET", "/settings", as("ada@x.test"))).at("start_space").is_null());

  const auto renamed = call("PATCH", std::format("/spaces/{}", std::string_view(space)),
                            as("ada@x.test"), R"({"label":"Jobs"})");
  ASSERT_EQ(renamed.status(), 200) << renamed.body();
  // Compared with the name in the rename reply and not with the old one, because the saved start
  // space has to follow the space through a change of label. Deleting the space then clears the
  // setting, so it never points at something that is gone.
  const auto now = body_of(call("GET", "/settings", as("cy@x.test"))).at("start_space");
  EXPECT_EQ(now, body_of(renamed).at("spaces").as_array().back().at("name"));
  ASSERT_EQ(
      call("DELETE", std::format("/spaces/{}", std::string_view(now.as_string())), as("ada@x.test"))
          .status(),
      200);
  EXPECT_TRUE(body_of(call("GET", "/settings", as("cy@x.test"))).at("start_space").is_null());

  ASSERT_EQ(call("POST", "/push/devices", as("cy@x.test"), R"({"token":"abcd","platform":"apns"})")
                .status(),
            200);
  // Ada's delete answers 200 although the token is Cy's, so the status says nothing about whether
  // a row went. The query below shows that the token still belongs to Cy.
  EXPECT_EQ(call("DELETE", "/push/devices/abcd", as("ada@x.test")).status(), 200);
  const auto cy = person("cy@x.test");
  EXPECT_EQ(must(hosted().registry()->connection().one<std::string>(
                "SELECT person FROM push_tokens WHERE token = 'abcd'")),
            cy);
}

TEST_F(HostedAccounts, AViewerMayDismissTheIntroductionButNotChooseWhoseImagesLoad) {
  const auto home = signed_up("ada@x.test");
  invite(home, "cy@x.test", Role::user);
  invite(home, "vi@x.test", Role::viewer);
  const auto images = call("PUT", "/settings", as("vi@x.test"),
                           R"({"prefs":{"load_images_from":["spam@x.test"]}})");
  EXPECT_EQ(images.status(), 403);
  EXPECT_EQ(body_of(images).at("code"), "role");
  // The refused write must leave nothing behind in the preferences the members share.
  EXPECT_EQ(body_of(call("GET", "/settings", as("ada@x.test"))).at("prefs"), json::Object{});

  // Whether the introduction was seen is each person's own.
  const auto intro = call("PUT", "/settings", as("vi@x.test"), R"({"prefs":{"intro_seen":true}})");
  EXPECT_EQ(intro.status(), 200) << intro.body();
  EXPECT_EQ(body_of(intro).at("prefs"), (json::Object{{"intro_seen", true}}));
  EXPECT_EQ(body_of(call("GET", "/settings", as("ada@x.test"))).at("prefs"), json::Object{})
      << "the owner still sees the introduction";
  // One request may mix both kinds of preference. The image list goes to the whole workspace,
  // while intro_seen stays with Cy, so Ada sees only the list.
  const auto chosen = call("PUT", "/settings", as("cy@x.test"),
                           R"({"prefs":{"intro_seen":true,"load_images_from":["a@x.test"]}})");
  EXPECT_EQ(chosen.status(), 200) << chosen.body();
  EXPECT_EQ(body_of(call("GET", "/settings", as("ada@x.test"))).at("prefs"),
            (json::Object{{"load_images_from", json::Array{"a@x.test"}}}));
  // The viewer's reply merges the shared list, set by Cy, with the intro_seen she saved herself
  // earlier.
  EXPECT_EQ(body_of(call("GET", "/settings", as("vi@x.test"))).at("prefs"),
            (json::Object{{"load_images_from", json::Array{"a@x.test"}}, {"intro_seen", true}}));
}

}  // namespace
}  // namespace zarno::server::testing
