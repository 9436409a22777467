/*
 * Checks the demo routes that reset a workspace and take in a raw mail message as if it had just
 * arrived. Requests go straight to an assembled router over a bucket in a temporary directory,
 * with no socket between. Results are read from the response, from the workspace's arrivals
 * channel and from the bucket. Receiving works only after a reset, which gives the demo account
 * the cursor it needs.
 */
#include <format>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/json/record.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kSecret = "s3cret";

constexpr std::string_view kMessage =
    "From: Ada <ada@example.org>\r\n"
    "To: me@example.com\r\n"
    "Subject: Fresh news\r\n"
    "Message-ID: <fresh-1@example.org>\r\n"
    "Date: Mon, 28 Dec 2026 10:00:00 +0000\r\n"
    "\r\n"
    "Hello there.\r\n";

class DemoRoutes : public ::testing::Test {
 protected:
  DemoRoutes() {
    // This bucket is a temporary, closed at the end of the statement, before the workspace starts
    // on the same path with the same key.
    must(Bucket::open(path(), "key"));
    workspace_ =
        must(Workspace::start(runtime_, path(), "key", SyncControl::device(), std::nullopt));
  }

  std::string path() const { return (dir_ / "zarno.db").string(); }

  // Routers built here share the fixture's one workspace and differ only in the demo flag.
  http::Router router(bool demo) {
    return must(assemble(
        ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{std::string(kSecret)}),
                 .workspaces = *workspace_,
                 .demo = demo},
        route_table()));
  }

  http::Response post(const http::Router& router, std::string target, std::string body = {}) {
    http::Headers headers;
    headers.set("authorization", std::format("Bearer {}", kSecret));
    headers.set("content-type", "message/rfc822");
    // The router is taken by reference, which is sound because `block_on` returns only when the
    // task is done. Buffering collects the whole body so that tests can compare it as text.
    return runtime_.block_on(
        [](const http::Router& router, http::Request request) -> http::Task<http::Response> {
          co_return co_await http::buffered(co_await router.dispatch(std::move(request)));
        }(router, http::Request("POST", std::move(target), std::move(headers), std::move(body))));
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "demo-test", .threads = 2}};
  std::optional<Workspace> workspace_;
};

TEST_F(DemoRoutes, AreServedOnlyInDemoMode) {
  const auto plain = router(false);
  EXPECT_EQ(post(plain, "/__reset").status(), 404);
  EXPECT_EQ(post(plain, "/__receive", std::string(kMessage)).status(), 404);
}

TEST_F(DemoRoutes, ReceivingNeedsASeededWorkspaceAndAnnouncesWhatItStored) {
  const auto demo = router(true);
  auto unseeded = post(demo, "/__receive", std::string(kMessage));
  EXPECT_EQ(unseeded.status(), 500);
  EXPECT_EQ(unseeded.body(), R"({"error":"demo account has no cursor"})");

  // A reset starts a new replica history; whoever reset it hears that mirrors stop there.
  auto reset = post(demo, "/__reset");
  EXPECT_EQ(reset.status(), 200);
  const auto answer = must(json::read<DemoResetResponse>(reset.body()));
  EXPECT_TRUE(answer.ok);
  EXPECT_THAT(answer.notice, ::testing::HasSubstr("stops with \"remote replica epoch changed\""));

  // Taken before the message is posted, so that the announcement made during the request is there
  // to be read.
  auto arrivals = workspace_->sync_control.arrivals();
  EXPECT_EQ(post(demo, "/__receive", std::string(kMessage)).body(), R"({"ok":true})");
  // `try_recv` does not wait, so the arrival must have been announced by the time the response was
  // given.
  auto arrival = arrivals.try_recv();
  ASSERT_TRUE(arrival && *arrival);
  const auto& ids = std::get<Arrival::Mail>((*arrival)->body).ids;
  ASSERT_EQ(ids.size(), 1);
  auto bucket = must(workspace_->open());
  // Looking the message up by the announced id shows that the announcement names a stored row.
  EXPECT_EQ(must(bucket.connection().one<std::string>(
                "SELECT subject FROM messages WHERE message_id = ?1", ids[0])),
            "Fresh news");

  EXPECT_EQ(post(demo, "/__receive", std::string(kMessage)).status(), 200);
  EXPECT_FALSE(arrivals.try_recv()) << "a known message is not announced again";

  EXPECT_EQ(post(demo, "/__receive", "\xff\xfe").status(), 400);
}

TEST_F(DemoRoutes, AReceivedMessageKeepsItsAttachmentsForDownload) {
  const auto demo = router(true);
  ASSERT_EQ(post(demo, "/__reset").status(), 200);
  // The CRLF before a boundary belongs to the boundary, not to the part, so the attachment's
  // content is exactly "step one" with no line break after it.
  const std::string message =
      "From: Ada <ada@example.org>\r\nTo: me@example.com\r\nSubject: The plan\r\n"
      "Message-ID: <plan-1@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=plan.txt\r\n"
      "\r\nstep one\r\n--b--\r\n";
  ASSERT_EQ(post(demo, "/__receive", message).status(), 200);
  auto bucket = must(workspace_->open());
  // The attachment is addressed by its place among the parts: the text body is the first part and
  // plan.txt the second, hence "2".
  const auto kept = must(bucket.retained_attachment("plan-1@example.org", "2"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->data()), kept->size()), "step one");
}

}  // namespace
}  // namespace zarno::server::api
