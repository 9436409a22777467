/*
 * Tests the routes on which a device copy turns to its hosted service: checking mail, remote
 * search and attachments. The fixture fills a host bucket, mirrors it into a copy and serves that
 * copy through the real router, while the hosted client talks to a FakeHost over a socket. Each
 * test sets the fake's reply and the reachable flag, sends a request through call(), and checks
 * both the device's answer and what the host was asked.
 */
#include <format>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/mirror/bucket_source.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/workspaces/remote_content.hpp"
#include "server/tests/remote/fake_host.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using server::testing::FakeHost;

constexpr std::string_view kSecret = "s3cret";

// A device copy that mirrors a small host and has caught up, served in-process by its whole
// router, whose hosted client talks to a fake hosted service on a socket.
class MirroringDevice : public ::testing::Test {
 protected:
  MirroringDevice() : runtime_({.name = "device", .threads = 2}) {
    {
      // The inner block closes the host bucket before the mirror opens the same file.
      auto host = files_.open("host");
      for (auto id : {"m1", "m2", "m3"}) {
        auto message = server::testing::arriving(id, "p@x", std::format("t-{}", id), 1);
        // The attachment is described but its bytes are not stored, so the copy knows name, type
        // and size and has to fetch the content.
        message.attachments = {{.part_id = "2",
                                .filename = "a.pdf",
                                .content_type = "application/pdf",
                                .size = 5,
                                .disposition = "attachment"}};
        must(host.upsert_pulled(message));
      }
    }
    bucket::mirror::ReplicaMirror mirror(
        std::make_unique<bucket::mirror::BucketSource>(files_.path("host"), "key"),
        files_.path("copy"), "key");
    // The copy has to catch up before the workspace starts on it, or the messages the tests ask
    // for would be missing.
    must(runtime_.block_on(mirror.synchronize()));

    auto workspace =
        must(Workspace::start(runtime_, files_.path("copy"), "key", sync_, std::nullopt));
    auto remote = must(RemoteContent(sync_).in_workspace("w1"));
    // The base address ends in a slash here; the targets checked below still begin with a single
    // one.
    remote.configure(host_.url() + "/", "hosted-token");
    router_ = must(assemble(
        ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{std::string(kSecret)}),
                 .workspaces = std::move(workspace),
                 .remote = std::make_shared<RemoteContent>(std::move(remote))},
        route_table()));
  }

  http::Response call(std::string method, std::string target) {
    http::Headers headers;
    headers.set("authorization", std::format("Bearer {}", kSecret));
    http::Request request(std::move(method), std::move(target), std::move(headers));
    // The request is a parameter, so the coroutine owns it. The router is taken by reference,
    // which holds because block_on does not return before the task is done.
    return runtime_.block_on(
        [](const http::Router& router, http::Request request) -> http::Task<http::Response> {
          co_return co_await http::buffered(co_await router.dispatch(std::move(request)));
        }(*router_, std::move(request)));
  }

  // Members are destroyed in reverse order, so the router goes before the runtime, the fake host
  // and the files it works with.
  server::testing::ReplicaFiles files_;
  FakeHost host_;
  async::Runtime runtime_;
  SyncControl sync_ = SyncControl::device();
  std::optional<http::Router> router_;
};

TEST_F(MirroringDevice, ChecksMailOnTheHostOnceItHasAnswered) {
  // Until the host is marked reachable, the device refuses by itself and sends nothing.
  auto refused = call("POST", "/sync");
  EXPECT_EQ(refused.status(), 503);
  EXPECT_EQ(json::parse(refused.body())->as_object().at("code").as_string(), "remote_unavailable");
  EXPECT_TRUE(host_.seen().empty());

  sync_.set_remote_reachable(true);
  // An error from the host is passed on with its status and body. The host sees the hosted token
  // and the workspace, not the secret the caller used on the device.
  host_.answer(401, R"({"error":"unauthorized"})");
  auto passed = call("POST", "/sync");
  EXPECT_EQ(passed.status(), 401);
  EXPECT_EQ(passed.headers().get("content-type"), "application/json");
  EXPECT_EQ(passed.body(), R"({"error":"unauthorized"})");
  EXPECT_EQ(host_.seen().back().headers().get("authorization"), "Bearer hosted-token");
  EXPECT_EQ(host_.seen().back().headers().get("zarno-workspace"), "w1");

  // With no content type from the host, the device answers with the general binary type.
  host_.answer(202, "raw", std::nullopt);
  auto untyped = call("POST", "/sync");
  EXPECT_EQ(untyped.status(), 202);
  EXPECT_EQ(untyped.headers().get("content-type"), "application/octet-stream");
  EXPECT_EQ(untyped.body(), "raw");
}

TEST_F(MirroringDevice, SearchesOnTheHostAndAnswersTheCopysRowsInTheHostedOrder) {
  sync_.set_remote_reachable(true);
  // The host's rows serve as a list of ids: gone is not in the copy and is dropped, and the second
  // m3 is a repeat, which leaves m3 and m1 in that order. The total stays the host's 9, not the
  // number of rows, and the query is the caller's text, not the host's x.
  host_.answer(200, R"({"query":"x","rows":[{"message_id":"m3"},{"message_id":"gone"},)"
                    R"({"message_id":"m1","subject":"?"},{"message_id":"m3"}],"total":9})");
  auto found = call("GET", "/search/remote?q=hello%20world&limit=5&order=newest");
  ASSERT_EQ(found.status(), 200) << found.body();
  const auto body = *json::parse(found.body());
  const auto& rows = body.as_object().at("rows").as_array();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].as_object().at("message_id").as_string(), "m3");
  EXPECT_EQ(rows[1].as_object().at("message_id").as_string(), "m1");
  EXPECT_EQ(body.as_object().at("query").as_string(), "hello world");
  EXPECT_EQ(body.as_object().at("total").as_int64(), 9);
  // The query is encoded anew, with the space as a plus sign, and the limit moves behind the
  // order.
  EXPECT_EQ(host_.seen().back().target(), "/search?q=hello+world&order=newest&limit=5");
  EXPECT_FALSE(body.as_object().contains("cut")) << "the host's search was whole";

  // The host stopped its search past its time: the device's answer says so too, rather than
  // read as a search that matched nothing.
  host_.answer(200, R"({"query":"x","rows":[],"cut":true})");
  const auto cut = *json::parse(call("GET", "/search/remote?q=x").body());
  EXPECT_TRUE(cut.as_object().at("rows").as_array().empty());
  EXPECT_EQ(cut.as_object().at("cut"), true);
  EXPECT_FALSE(cut.as_object().contains("total"));

  // A limit of 0 is refused on the device, so the number of requests the host has seen must not
  // grow.
  const auto asked = host_.seen().size();
  EXPECT_EQ(call("GET", "/search/remote?q=x&limit=0").status(), 400);
  EXPECT_EQ(host_.seen().size(), asked);

  // A failure of the host becomes a 502, with the host's status named in the text but not its
  // body.
  host_.answer(500, R"({"error":"boom"})");
  auto failed = call("GET", "/search/remote?q=x");
  EXPECT_EQ(failed.status(), 502);
  EXPECT_EQ(json::parse(failed.body())->as_object().at("error").as_string(),
            "remote search failed: remote search returned an error: status 500");
}

TEST_F(MirroringDevice, FetchesAHostedAttachmentOnceAndThenServesItOffline) {
  sync_.set_remote_reachable(true);
  // The host sends a general type, and the device answers with application/pdf, the type recorded
  // in the copy. The body has the five bytes the attachment's size promises.
  host_.answer(200, "%PDF-", "application/octet-stream");
  auto fetched = call("GET", "/messages/m2/attachments/2");
  ASSERT_EQ(fetched.status(), 200) << fetched.body();
  EXPECT_EQ(fetched.body(), "%PDF-");
  EXPECT_EQ(fetched.headers().get("content-type"), "application/pdf");
  EXPECT_EQ(host_.seen().back().target(), "/messages/m2/attachments/2");

  sync_.set_remote_reachable(false);
  // Any request reaching the host now would get a 500, so a 200 with the same bytes must come from
  // the copy. The count of 1 confirms that the host was asked just once.
  host_.answer(500, "{}");
  auto offline = call("GET", "/messages/m2/attachments/2");
  EXPECT_EQ(offline.status(), 200);
  EXPECT_EQ(offline.body(), "%PDF-");
  EXPECT_EQ(host_.seen().size(), 1U);

  sync_.set_remote_reachable(true);
  // m3's attachment was not fetched before, and the host still answers 500, so there is nothing to
  // serve. The caller gets a 503 with its own code, not the host's status.
  auto unavailable = call("GET", "/messages/m3/attachments/2");
  EXPECT_EQ(unavailable.status(), 503);
  EXPECT_EQ(json::parse(unavailable.body())->as_object().at("code").as_string(),
            "content_unavailable");
}

}  // namespace
}  // namespace zarno::server::api
