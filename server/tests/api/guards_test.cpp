/*
 * Exercises the rules that decide who a request is from and what it may do, mostly without a
 * router: values go in and the decision is compared. A request's path through them is the bearer
 * text from its header, the person that text signs in, the need of its method and path, and the
 * permission of a role for that need. The remaining tests cover the configuration an authenticator
 * is built from, how the status of a replayed action settles it, and two refusals whose wording is
 * fixed. Most tests are tables of cases, and the order of checks shows in which error comes first.
 */
#include "server/src/api/guards.hpp"

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/api/member.hpp"

namespace zarno::server::api {
namespace {

// Exactly one space belongs to the scheme: "Bearer  abc" gives " abc", with the second space kept
// as part of the token. The scheme's case matters, a tab inside the token is accepted, and the
// byte 0x7f or any byte of a non-ASCII letter refuses the whole header.
TEST(Bearer, TakesOnlyAnExactBearerSchemeOfPrintableText) {
  const struct {
    std::string_view header;
    std::optional<std::string_view> token;
  } cases[] = {
      {"Bearer abc", "abc"},           {"Bearer  abc", " abc"},
      {"Bearer a\tb", "a\tb"},         {"bearer abc", std::nullopt},
      {"Bearer ", std::nullopt},       {"Basic abc", std::nullopt},
      {"Bearer ab\x7f", std::nullopt}, {"Bearer \xc3\xa9", std::nullopt},
  };
  for (const auto& [header, token] : cases) {
    EXPECT_EQ(bearer({{"Authorization", std::string(header)}}), token) << header;
  }
  EXPECT_EQ(bearer({}), std::nullopt);
}

// The bare secret signs in as "local", while a token made for a person yields that person's
// address and client. An empty client stays distinct from none, and a client may itself hold a
// colon, as "a:b" comes back whole.
TEST(LocalToken, SignsInTheSecretAsLocalAndAPersonsTokenAsThatPersonAlone) {
  const LocalTokenAuth local{"S"};
  const auto token = [](std::string_view secret, std::string_view email,
                        std::optional<std::string_view> client = std::nullopt) {
    return LocalTokenAuth::person_token(secret, email, client);
  };
  // The edited tokens below keep everything before the first colon and change what follows, which
  // shows that the leading part holds for one address and client and cannot be carried over to
  // another.
  const auto ann = token("S", "ann@example.org");
  const struct {
    std::string token;
    std::optional<AuthContext> context;
  } cases[] = {
      {"S", AuthContext{"local", std::nullopt, std::nullopt}},
      {token("S", "ann@example.org", "desk"), AuthContext{"ann@example.org", "desk", std::nullopt}},
      {token("S", "ann@example.org", ""), AuthContext{"ann@example.org", "", std::nullopt}},
      {token("S", "ann@example.org", "a:b"), AuthContext{"ann@example.org", "a:b", std::nullopt}},
      {ann, AuthContext{"ann@example.org", std::nullopt, std::nullopt}},
      // Ann's token edited to name another person, or a client she was not given.
      {ann.substr(0, ann.find(':')) + ":bo@example.org", std::nullopt},
      {ann + ":desk", std::nullopt},
      // The secret with a person in clear is no token.
      {"S:ann@example.org", std::nullopt},
      {token("S", "ann"), std::nullopt},
      {token("T", "ann@example.org"), std::nullopt},
      {"SS", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [presented, context] : cases) {
    EXPECT_EQ(local.context(presented), context) << presented;
  }
  // The shared secret names no person, so it has no email to give even though it signs in.
  EXPECT_EQ(local.verified_email(ann), "ann@example.org");
  EXPECT_EQ(local.verified_email("S"), std::nullopt);
}

// Each oidc row adds the field that the row before was refused for, which fixes the order of the
// checks as issuer, audience, client_id.
TEST(ApiConfig, NamesTheFirstFieldItsModeLacks) {
  const struct {
    ApiConfig config;
    std::string_view error;
  } cases[] = {
      {{.mode = ApiMode::dev}, "[api].local_token is required when [api].mode is dev"},
      {{.mode = ApiMode::oidc}, "[api].issuer is required when [api].mode is oidc"},
      {{.mode = ApiMode::oidc, .issuer = "i"},
       "[api].audience is required when [api].mode is oidc"},
      {{.mode = ApiMode::oidc, .issuer = "i", .audience = "a"},
       "[api].client_id is required when [api].mode is oidc"},
  };
  async::Runtime runtime({.name = "config-test", .threads = 1});
  for (const auto& [config, error] : cases) {
    EXPECT_EQ(must_fail(runtime.block_on(ActiveAuthenticator::from_config(config))).text(), error);
  }
  // No mode is given here, so this also shows that a default ApiConfig accepts a local token.
  const auto local = must(runtime.block_on(ActiveAuthenticator::from_config({.local_token = "t"})));
  EXPECT_EQ(runtime.block_on(local.authenticate("t")),
            (AuthContext{"local", std::nullopt, std::nullopt}));
}

// The level follows neither the method alone nor the path alone. GET reads everywhere here, yet
// HEAD on the same /rules needs configure, and PUT /settings and POST /batch need just read. An
// empty path is allowed and still gets a level.
TEST(Need, ReadsEveryGetAndSortsOtherMethodsByPath) {
  const struct {
    std::string_view method;
    std::string_view path;
    Need level;
  } cases[] = {
      {"GET", "/rules", Need::read},
      {"GET", "", Need::read},
      {"HEAD", "/rules", Need::configure},
      {"PUT", "/settings", Need::read},
      {"POST", "/batch", Need::read},
      {"POST", "/threads/{message_id}/seen", Need::change},
      {"POST", "/messages/{message_id}/read", Need::change},
      {"POST", "/threads/{message_id}/unseen", Need::change},
      {"POST", "/storage/bodies/clear", Need::change},
      {"POST", "/storage/attachments/clear", Need::change},
      {"DELETE", "/views/{name}", Need::configure},
      {"POST", "/send", Need::change},
      {"POST", "", Need::change},
  };
  for (const auto& [method, path, level] : cases) {
    EXPECT_EQ(need(method, path), level) << method << " " << path;
  }
}

// The refusal's text is chosen by the need and not by the role: a viewer who tries to configure
// gets the settings text, and gets the viewer text just for a change.
TEST(Permit, LetsOwnersAndAdminsConfigureUsersChangeAndViewersRead) {
  const std::string settings = "Only the owner and admins can change this workspace's settings.";
  const std::string viewer = "A viewer can read this workspace's mail but not change it.";
  for (Role role : {Role::owner, Role::admin, Role::user, Role::viewer}) {
    EXPECT_TRUE(permit(role, Need::read));
  }
  EXPECT_TRUE(permit(Role::admin, Need::configure));
  EXPECT_TRUE(permit(Role::user, Need::change));
  EXPECT_EQ(permit(Role::user, Need::configure).error(), ApiError::coded(403, "role", settings));
  EXPECT_EQ(permit(Role::viewer, Need::configure).error(), ApiError::coded(403, "role", settings));
  EXPECT_EQ(permit(Role::viewer, Need::change).error(), ApiError::coded(403, "role", viewer));
}

// The retried range ends at 599, so 600 is discarded like an ordinary refusal, and of the 4xx
// cases 408 and 429 are retried. A 409 blocks a plain action but completes a send.
TEST(Settle, RetriesServerFaultsAndBlocksConflictsOfAllButSends) {
  const struct {
    bool sending;
    std::uint16_t status;
    ReplayOutcome outcome;
  } cases[] = {
      {false, 500, ReplayOutcome::retry},   {false, 599, ReplayOutcome::retry},
      {false, 408, ReplayOutcome::retry},   {false, 429, ReplayOutcome::retry},
      {false, 409, ReplayOutcome::block},   {true, 409, ReplayOutcome::complete},
      {false, 410, ReplayOutcome::discard}, {false, 499, ReplayOutcome::discard},
      {false, 600, ReplayOutcome::discard},
  };
  for (const auto& [sending, status, outcome] : cases) {
    EXPECT_EQ(settle(sending, status), outcome) << status;
  }
}

// The workflow's name is quoted and its inner quotes escaped, so a name with quotes stays readable
// within the message. With the operations cleared, even a basic one is refused, with 403.
TEST(Require, RefusesAnOperationTheWorkflowLacksByItsQuotedName) {
  model::Workflow workflow;
  workflow.name = "quiet \"one\"";
  workflow.operations = {model::Operation::screen};
  EXPECT_TRUE(require(workflow, model::Operation::screen));
  EXPECT_EQ(require(workflow, model::Operation::route).error().message,
            R"(workflow "quiet \"one\"" does not support Route)");
  workflow.operations.clear();
  EXPECT_EQ(require(workflow, model::Operation::delete_).error().status, 403);
}

// With no orders the list part is simply empty and the message ends after "one of ".
TEST(InvalidOrder, ListsTheAcceptedOrdersInTheirOrder) {
  const NamedOrder orders[] = {{"relevance", model::ListOrder::relevance},
                               {"newest", model::ListOrder::newest},
                               {"oldest", model::ListOrder::oldest}};
  EXPECT_EQ(
      invalid_order(orders),
      ApiError::coded(400, "invalid_order", "order must be one of relevance, newest, oldest"));
  EXPECT_EQ(invalid_order({}).message, "order must be one of ");
}

}  // namespace
}  // namespace zarno::server::api
