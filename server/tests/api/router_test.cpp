/*
 * Builds the device's router from a configuration and checks what it answers in process, without a
 * socket. RouterTest keeps one workspace for a whole test, so several routers built in it share a
 * bucket and the problems recorded there. The tests cover the sign-in settings, the lone
 * workspace, refused methods and the OpenAPI document, then the second way to build a router, from
 * a path on disk. The last two tests need no router: they count the rows of the route table and
 * fix which paths take an idempotency key.
 */
#include "server/src/api/router.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/device_router.hpp"
#include "server/src/api/layers.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/route_table.hpp"
#include "server/tests/api/api_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::DeviceFixture;
using testing::kSecret;
using testing::signed_in;

// Dev mode needs just the local token; issuer and client_id are passed for the sake of what
// /auth/config publishes.
Config dev_config(std::optional<std::string> issuer = {},
                  std::optional<std::string> client_id = {}) {
  return {.api = ApiConfig{.mode = ApiMode::dev,
                           .local_token = std::string(kSecret),
                           .issuer = std::move(issuer),
                           .client_id = std::move(client_id)}};
}

class RouterTest : public ::testing::Test {
 protected:
  // Building is asynchronous and may fail; must turns a failure into a failed test, so tests about
  // a refused configuration call routes themselves.
  http::Router build(Config config = dev_config(), bool demo = false) {
    return must(fixture_.runtime().block_on(
        routes(fixture_.workspace(), std::move(config), nullptr, demo)));
  }

  // Fetched without signing in, since the document is an open route. The object is returned by
  // value and callers keep it, as they hold references into it.
  json::Object document(const http::Router& router) {
    const auto response = fixture_.call(router, "GET", "/openapi.json");
    EXPECT_EQ(response.headers().get("content-type"), "application/json");
    return must(json::parse(response.body())).as_object();
  }

  DeviceFixture fixture_;
};

TEST_F(RouterTest, RefusesAConfigurationWithoutAnApiSection) {
  const auto failed = fixture_.runtime().block_on(routes(fixture_.workspace(), {}, nullptr, false));
  EXPECT_EQ(must_fail(failed).text(), "config is missing an [api] section");
}

// A setting that is not configured is published as empty text, so the keys are present either way
// and a client need not handle null.
TEST_F(RouterTest, PublishesTheConfiguredSignInOrEmptyTexts) {
  EXPECT_EQ(fixture_.call(build(), "GET", "/auth/config").body(),
            R"({"issuer":"","client_id":"","scopes":["openid","email","profile"]})");
  EXPECT_EQ(
      fixture_.call(build(dev_config("https://id.example/", "desk")), "GET", "/auth/config").body(),
      R"({"issuer":"https://id.example/","client_id":"desk","scopes":["openid","email","profile"]})");
  EXPECT_EQ(fixture_.call(build(), "GET", "/healthz").body(), R"({"status":"ok"})");
}

// The plain device answers 404 rather than an empty list, so a client cannot mistake it for an
// account without workspaces. Demo mode answers 200 with an empty list and marks it with
// single_workspace.
TEST_F(RouterTest, ListsNoWorkspacesOnADeviceButSaysItKeepsOneInDemoMode) {
  const auto plain = fixture_.call(build(), "GET", "/workspaces", signed_in());
  EXPECT_EQ(plain.status(), 404);
  EXPECT_EQ(plain.body(), R"({"error":"this server keeps one workspace"})");
  EXPECT_EQ(fixture_.call(build(dev_config(), true), "GET", "/workspaces", signed_in()).body(),
            R"({"workspaces":[],"single_workspace":true})");
}

// Without a token even a method that the path lacks gives 401, so the caller learns nothing of
// which methods exist; signed in, the same request gives 405.
TEST_F(RouterTest, AuthenticatesBeforeItRefusesAMethodAndRecordsNothingForUnknownPaths) {
  const auto router = build();
  EXPECT_EQ(fixture_.call(router, "POST", "/workspaces").status(), 401);
  const auto refused = fixture_.call(router, "POST", "/workspaces", signed_in());
  EXPECT_EQ(refused.status(), 405);
  EXPECT_EQ(refused.headers().get("allow"), "GET, HEAD");
  EXPECT_EQ(fixture_.call(router, "GET", "/nowhere").status(), 404);
  EXPECT_EQ(fixture_.call(router, "DELETE", "/healthz").status(), 405);

  std::vector<std::string> places;
  for (const auto& row : fixture_.problems()) places.push_back(std::get<0>(row));
  // Both rows come from /workspaces, the first for its 401 and the second for its 405. The unknown
  // path and the refused DELETE on the open /healthz leave none.
  EXPECT_EQ(places, (std::vector<std::string>{"POST /workspaces", "POST /workspaces"}));
}

// The log line and the problem kept for a refused method say which methods the path takes.
TEST_F(RouterTest, ARefusedMethodTellsWhichMethodsThePathTakesAndIsKeptWithThatReason) {
  const auto router = build();
  const auto workspace = fixture_.call(router, "GET", "/views", signed_in());
  EXPECT_EQ(workspace.status(), 405);
  EXPECT_EQ(workspace.headers().get("allow"), "POST");
  EXPECT_EQ(workspace.headers().get("content-type"), "application/json");
  EXPECT_EQ(workspace.body(), R"({"error":"GET is not allowed on this path, which takes POST",)"
                              R"("code":"method_not_allowed"})");
  // The kept reason below lists HEAD beside GET, because a path that takes GET answers HEAD too.
  EXPECT_EQ(fixture_.call(router, "DELETE", "/workspaces", signed_in()).status(), 405);

  EXPECT_EQ(fixture_.problems(),
            (std::vector<testing::ProblemRow>{
                {"GET /views", 405, "method_not_allowed",
                 "GET is not allowed on this path, which takes POST"},
                {"DELETE /workspaces", 405, "method_not_allowed",
                 "DELETE is not allowed on this path, which takes GET, HEAD"}}));
}

TEST_F(RouterTest, ServesOneDocumentThatOrdersAndMarksItsRoutesByGroup) {
  const auto router = build();
  // Two requests must give the same bytes, so nothing in the document may depend on the moment it
  // is asked for.
  EXPECT_EQ(fixture_.call(router, "GET", "/openapi.json").body(),
            fixture_.call(router, "GET", "/openapi.json").body());
  const auto doc = document(router);
  EXPECT_EQ(doc.at("openapi"), "3.1.0");
  EXPECT_EQ(json::write(doc.at("info")), R"({"title":"Zarno HTTP API","version":"1.0.19"})");
  EXPECT_EQ(json::write(doc.at("components").at("securitySchemes")),
            R"({"bearer":{"type":"http","scheme":"bearer"}})");

  // The parsed object keeps the order in which keys were written, which is what makes the order of
  // the paths testable.
  std::vector<std::string> paths;
  for (const auto& [path, item] : doc.at("paths").as_object()) paths.emplace_back(path);
  // The open and account groups come first; the workspace routes follow them.
  ASSERT_GE(paths.size(), 6);
  // The size check above has to be an ASSERT: with fewer than six paths, begin() + 6 would pass
  // the end.
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 6),
            (std::vector<std::string>{"/openapi.json", "/healthz", "/auth/config",
                                      "/.well-known/oauth-protected-resource",
                                      "/.well-known/oauth-protected-resource/mcp", "/workspaces"}));

  const auto& paths_object = doc.at("paths").as_object();
  const auto& open = paths_object.at("/openapi.json").at("get").as_object();
  EXPECT_EQ(open.at("x-zarno-permission"), "read");
  // An open route asks for no bearer token and lists no default error answer. The marks vary
  // within the group: /openapi.json has a permission, while /auth/config has none and is closed to
  // assistants.
  EXPECT_FALSE(open.contains("security"));
  EXPECT_FALSE(open.at("responses").as_object().contains("default"));
  const auto& config = paths_object.at("/auth/config").at("get").as_object();
  EXPECT_EQ(config.at("x-zarno-assistant"), false);
  EXPECT_FALSE(config.contains("x-zarno-permission"));

  const auto& account = paths_object.at("/workspaces").as_object();
  // An account route works before any workspace is chosen, so its path carries no shared
  // parameters, unlike the workspace routes.
  EXPECT_FALSE(account.contains("parameters"));
  const auto& list = account.at("get").as_object();
  EXPECT_EQ(json::write(list.at("security")), R"([{"bearer":[]}])");
  EXPECT_EQ(list.at("responses").at("401").at("description"), "Bearer token missing or rejected");
  EXPECT_EQ(list.at("responses").at("default").at("content").at("application/json").at("schema"),
            json::Value(json::Object{{"$ref", "#/components/schemas/ApiErrorBody"}}));
}

TEST_F(RouterTest, BuildsADeviceRouterOverTheCopyOrFailsWithTheFirstStepsError) {
  TempDir dir;
  // Path and configuration are all that vary between the three builds; the other arguments stay
  // the same so that a failure can be traced to one of the two.
  const auto device = [&](std::string path, Config config) {
    return fixture_.runtime().block_on(device_router(std::move(path), "key", std::move(config),
                                                     SyncControl::device(), nullptr,
                                                     mock_batch_writer()));
  };
  const auto router = must(device((dir / "zarno.db").string(), dev_config()));
  const auto listed = fixture_.call(router, "GET", "/workspaces", signed_in());
  EXPECT_EQ(listed.body(), R"({"error":"this server keeps one workspace"})");
  // Building the router is enough to create the bucket file.
  EXPECT_TRUE(std::filesystem::exists(dir / "zarno.db"));

  EXPECT_EQ(must_fail(device((dir / "other.db").string(), {})).text(),
            "config is missing an [api] section");
  // The configuration is good here, so the failure comes from the folder that does not exist: the
  // file is created when needed, its folder is not.
  EXPECT_FALSE(device((dir / "missing" / "zarno.db").string(), dev_config()));
}

// Demo rows are counted apart, whatever their method. The others split into GET and the rest, so
// 42, 58 and 2 make 102 rows, and adding a route means changing these numbers. A second row with
// the same method and path fails on insertion.
TEST(RouteTable, HoldsEveryRouteOnceWithTheRightCountsAndMarks) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  int reads = 0, changes = 0, demo = 0, described_reads = 0;
  std::set<std::string_view> keyed;
  for (const auto& row : route_table()) {
    EXPECT_TRUE(seen.emplace(row.method, row.path).second) << row.method << " " << row.path;
    if (row.demo) {
      ++demo;
    } else if (row.method == "GET") {
      ++reads;
      // Adds 1 when the row has a description, as a bool converts to 0 or 1.
      described_reads += !row.description.empty();
    } else {
      ++changes;
    }
    // The check looks at the path alone, so a path with several methods, such as /drafts/{id},
    // lands in the set once.
    if (accepts_idempotency_key(row.path)) keyed.insert(row.path);
  }
  EXPECT_EQ(reads, 42);
  EXPECT_EQ(changes, 58);
  EXPECT_EQ(demo, 2);
  EXPECT_EQ(described_reads, 4);
  EXPECT_EQ(keyed,
            (std::set<std::string_view>{
                "/batch", "/send", "/screen", "/state", "/route", "/notes", "/rename",
                "/drafts/{id}", "/drafts/{draft_id}/attachments/{id}", "/threads/{message_id}/seen",
                "/threads/{message_id}/unseen", "/threads/{message_id}/pin",
                "/threads/{message_id}/unpin", "/threads/{message_id}/move",
                "/messages/{message_id}/read", "/messages/{message_id}/trash"}));
}

// One slash may serve both ends: "/threads/seen" starts with "/threads/" and ends with "/seen".
// What lies between may hold further slashes, as in "/threads/a/b/move". "/send" has to match
// whole, so "/send/x" is refused.
TEST(IdempotencyPaths, ShareTheSlashBetweenPrefixAndSuffix) {
  for (const auto* path : {"/threads/seen", "/messages/read", "/drafts/x", "/threads/a/b/move"}) {
    EXPECT_TRUE(accepts_idempotency_key(path)) << path;
  }
  for (const auto* path : {"/threads", "/drafts", "/merge", "/messages/a/delete", "/send/x"}) {
    EXPECT_FALSE(accepts_idempotency_key(path)) << path;
  }
}

}  // namespace
}  // namespace zarno::server::api
