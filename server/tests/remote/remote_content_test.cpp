/*
 * Checks the client side of the hosted server: building request URLs, what copies of a
 * RemoteContent share, how answers and refused connections reach the sync state, cutting event
 * frames out of a buffer, and turning failed answers into replica errors. Requests go to a
 * FakeHost, which gives the answer set before the call and records what it received, while
 * block_on drives each request on a one-thread runtime. The fixture tests also reopen the copy's
 * file to see whether a failure changed its stored progress.
 */
#include "server/src/workspaces/remote_content.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/bucket/mirror/bucket_source.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/events.hpp"
#include "server/tests/remote/fake_host.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::mirror::HostedRefusal;

using testing::FakeHost;

// Trailing slashes on the base collapse, its query and fragment are dropped, and each segment is
// percent-encoded on its own. So "a/b%+" stays one segment, a%2Fb%25%2B, instead of adding a path
// level.
TEST(RemoteContentUrl, BuildsHostedRoutesFromTheBaseAndRefusesDotSegments) {
  struct Case {
    std::string_view base;
    std::vector<std::string_view> segments;
    std::string_view expected;
  };
  const Case cases[] = {
      {"https://h.example/api/", {"batch"}, "https://h.example/api/batch"},
      {"https://h.example/api", {"batch"}, "https://h.example/api/batch"},
      {"https://h.example/api//", {"batch"}, "https://h.example/api/batch"},
      {"https://h.example", {"batch"}, "https://h.example/batch"},
      {"https://h.example/api/?x=1#top", {"sync"}, "https://h.example/api/sync"},
      {"https://h.example/", {"drafts", "d 1"}, "https://h.example/drafts/d%201"},
      {"https://h.example/", {"messages", "a/b%+"}, "https://h.example/messages/a%2Fb%25%2B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must(RemoteContent::url(c.base, c.segments)).text(), c.expected) << c.base;
  }
  // Percent-encoding leaves dots as they are, and URL resolution would fold them away:
  // messages/../attachments would become /attachments, a different route. They are therefore an
  // error, not text to escape.
  for (std::string_view dots : {".", ".."}) {
    const std::string_view segments[] = {"messages", dots, "attachments"};
    EXPECT_TRUE(must_fail(RemoteContent::url("https://h.example/", segments))
                    .text()
                    .contains("would leave its route"));
  }
  // A mailto URL parses but has no path to append segments to, while "not a url" does not parse at
  // all, hence the two messages.
  EXPECT_EQ(must_fail(RemoteContent::url("mailto:a@example.org", {"batch"})).text(),
            "remote server URL cannot be a base URL");
  EXPECT_EQ(must_fail(RemoteContent::url("not a url", {"batch"})).text(),
            "invalid remote server URL \"not a url\"");
}

TEST(RemoteContent, CopiesShareTheSignInAndRefuseAWorkspaceThatIsNoHeaderValue) {
  RemoteContent remote(SyncControl::device());
  EXPECT_EQ(remote.credentials(), std::nullopt);
  // A tab and non-ASCII bytes pass as a header value; the newline tried further down does not,
  // because it would end the header line.
  auto copy = must(remote.in_workspace("w\t\xc3\xa9"));
  remote.configure("https://a.example", "one");
  copy.configure("https://b.example", "two");
  // The sign-in set last through the copy is read back through the original, so configuring either
  // one changes both.
  EXPECT_EQ(remote.credentials(), (RemoteCredentials{"https://b.example", "two"}));
  EXPECT_FALSE(remote.in_workspace("w\nx").has_value());
  // The same address means that holding the lock through one copy also shuts out users of the
  // other.
  EXPECT_EQ(&remote.replay_lock(), &copy.replay_lock());
}

TEST(RemoteContent, AnyAnswerIsReachableAndARefusedConnectionIsNot) {
  FakeHost host;
  host.answer(500, R"({"error":"boom"})");
  async::Runtime runtime({.name = "remote", .threads = 1});
  // Kept as a separate handle so that the reachability reported by the client can be read back
  // here.
  auto sync = SyncControl::device();
  auto remote = must(RemoteContent(sync).in_workspace("w1"));
  remote.configure(host.url() + "/", "t0k");

  // An error status is still an answer: must() passes on the 500, and the host counts as
  // reachable.
  auto reply =
      must(runtime.block_on(remote.get({"messages", "m/1", "attachments", "2"}, {{"q", "a b"}})));
  EXPECT_EQ(reply.status(), 500);
  EXPECT_EQ(sync.snapshot().remote_reachable, true);
  const auto seen = host.seen();
  ASSERT_EQ(seen.size(), 1U);
  // Path and query are escaped differently: the slash in "m/1" becomes %2F, while the space in "a
  // b" becomes a plus sign.
  EXPECT_EQ(seen[0].target(), "/messages/m%2F1/attachments/2?q=a+b");
  EXPECT_EQ(seen[0].headers().get("authorization"), "Bearer t0k");
  EXPECT_EQ(seen[0].headers().get("zarno-workspace"), "w1");

  // Nothing is expected to listen on port 1, so the connection is refused. That yields an error
  // instead of a reply and turns reachability to false.
  remote.configure("http://127.0.0.1:1", "t0k");
  EXPECT_FALSE(runtime.block_on(remote.get({"sync"})).has_value());
  EXPECT_EQ(sync.snapshot().remote_reachable, false);
}

TEST(RemoteContent, ChecksMailOnTheHostAndPassesItsReplyThrough) {
  FakeHost host;
  async::Runtime runtime({.name = "remote", .threads = 1});
  RemoteContent remote(SyncControl::device());
  // Without a sign-in the call succeeds with an empty result, so a caller must test for a reply
  // before using it.
  EXPECT_EQ(must(runtime.block_on(remote.check_mail())), std::nullopt);

  remote.configure(host.url(), "t0k");
  host.answer(401, R"({"error":"unauthorized"})");
  // The host's 401 is handed on as a reply with its status, type and body, not turned into an
  // error.
  auto reply = *must(runtime.block_on(remote.check_mail()));
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(reply.body, R"({"error":"unauthorized"})");
  EXPECT_EQ(host.seen().back().method(), "POST");

  // A reply without a content type gives a response without that header, not one with an empty
  // value. The body bytes, control character included, stay unchanged.
  const auto response = RemoteReply{.body = "\x01raw", .status = 202}.into_response();
  EXPECT_EQ(response.status(), 202);
  EXPECT_FALSE(response.headers().contains("content-type"));
  EXPECT_EQ(response.body(), "\x01raw");
}

TEST(TakeEvent, CutsOneFrameAndSaysWhetherItHadData) {
  struct Case {
    std::string buffer;
    std::optional<bool> taken;
    std::string rest;
  };
  // The result has three states: nullopt means no complete frame and an untouched buffer, false a
  // frame removed that carried no data, true a frame with data. A blank line ends a frame whether
  // lines end in LF, CRLF or CR, and just the first frame is cut, so "data: 2" stays for the next
  // call.
  const Case cases[] = {
      {":keep-alive\n\n", false, ""},
      {"data:{\"kind\":\"invalidate\"}\r\n\r\nab", true, "ab"},
      {"event: arrival\ndata: {}\n\ndata: 2\n\n", true, "data: 2\n\n"},
      {"data: {}\n", std::nullopt, "data: {}\n"},
      {"data\n\n", false, ""},
      {"data:x\r\rmore", true, "more"},
  };
  // Taken by value because take_event edits the buffer in place; the original is kept for the
  // failure message.
  for (auto c : cases) {
    const auto original = c.buffer;
    EXPECT_EQ(take_event(c.buffer), c.taken) << original;
    EXPECT_EQ(c.buffer, c.rest) << original;
  }
}

// A mirror copy caught up with a small host, and a replica source that reads the fake host.
class MirrorClient : public ::testing::Test {
 protected:
  // Fills the host bucket in an inner scope, so that its handle is closed before the mirror opens
  // the same file, then copies it once.
  MirrorClient() : runtime_({.name = "mirror", .threads = 1}) {
    {
      auto host = files_.open("host");
      must(host.upsert_pulled(testing::arriving("m1", "p@x", "t1", 1)));
    }
    bucket::mirror::ReplicaMirror local(
        std::make_unique<bucket::mirror::BucketSource>(files_.path("host"), "key"),
        files_.path("copy"), "key");
    // The copy has to start caught up, or the later checks that a failure left it so would prove
    // nothing.
    EXPECT_TRUE(must(runtime_.block_on(local.synchronize())).caught_up);
    remote_.configure(host_.url(), "t0k");
  }

  // Sets the answer before asking for the state, since the host must have it ready when the
  // request arrives. The source is built on a workspace copy that shares the fixture's sign-in.
  Error state_fails(int status, std::string body) {
    host_.answer(status, std::move(body));
    api::HttpReplicaSource source(must(remote_.in_workspace("w1")), files_.path("copy"), "key");
    return must_fail(runtime_.block_on(source.state()));
  }

  // Reopens the copy on each call, so it reads what is stored in the file and not what a source
  // holds in memory.
  bool caught_up() {
    auto copy = files_.open("copy");
    return must(copy.mirror_progress())->caught_up;
  }

  testing::ReplicaFiles files_;
  FakeHost host_;
  async::Runtime runtime_;
  // Must be declared before remote_, which is initialised from it.
  SyncControl sync_ = SyncControl::device();
  RemoteContent remote_{sync_};
};

// The host did answer, so it stays reachable; what changes is the copy's progress, which is no
// longer caught up.
TEST_F(MirrorClient, AFailedAnswerMarksTheCopyBehindAndNamesThePath) {
  const auto error = state_fails(500, R"({"error":"boom"})");
  EXPECT_EQ(error.full(),
            "remote replica /replica/state returned an error: the hosted service answered 500: "
            "boom");
  EXPECT_FALSE(caught_up());
  EXPECT_EQ(sync_.snapshot().remote_reachable, true);
  EXPECT_EQ(host_.seen().back().headers().get("zarno-workspace"), "w1");
  EXPECT_EQ(host_.seen().back().headers().get("authorization"), "Bearer t0k");
}

TEST_F(MirrorClient, TellsADeletedAccountAndAStartingWorkspaceByTheirCodes) {
  struct Case {
    int status;
    std::string body;
    std::optional<HostedRefusal> refusal;
    std::string text;
  };
  // The code in the body decides the refusal, not the status alone: 401 without a code and 503
  // with an unknown code both carry no HostedRefusal and keep the host's own words.
  const Case cases[] = {
      {401, R"({"error":"gone","code":"account_deleted"})", HostedRefusal::account_deleted,
       "Your Zarno account was deleted. Sign in again."},
      {401, R"({"error":"unauthorized"})", std::nullopt,
       "the hosted service answered 401: unauthorized"},
      {503, R"({"error":"wait","code":"workspace_starting"})", HostedRefusal::workspace_starting,
       "the workspace is starting"},
      {503, R"({"error":"down","code":"other"})", std::nullopt,
       "remote replica /replica/state returned an error: the hosted service answered 503: down"},
  };
  for (const auto& c : cases) {
    const auto error = state_fails(c.status, c.body);
    EXPECT_EQ(error.kind<HostedRefusal>(), c.refusal) << c.body;
    EXPECT_EQ(error.full(), c.text);
    EXPECT_FALSE(caught_up()) << c.body;
  }
}

// A 200 whose body has the wrong shape is reported as a decoding error and, unlike an error
// status, does not mark the copy behind.
TEST_F(MirrorClient, AnUnreadableAnswerIsADecodeFailureAndLeavesTheCopyCaughtUp) {
  EXPECT_TRUE(state_fails(200, R"({"nothing":1})")
                  .full()
                  .starts_with("decode remote replica /replica/state: "));
  EXPECT_TRUE(caught_up());
}

// No answer at all says nothing about the copy, so reachability drops while the stored progress
// stays.
TEST_F(MirrorClient, ARefusedConnectionIsUnreachableAndNamesTheRequest) {
  remote_.configure("http://127.0.0.1:1", "t0k");
  api::HttpReplicaSource source(remote_, files_.path("copy"), "key");
  const auto error = must_fail(runtime_.block_on(source.state()));
  EXPECT_EQ(error.text(), "request remote replica /replica/state");
  EXPECT_EQ(sync_.snapshot().remote_reachable, false);
  EXPECT_TRUE(caught_up());
}

// A missing attachment concerns one download, not the replica's state, so this 404 leaves the
// progress alone.
TEST_F(MirrorClient, AFailedDraftAttachmentDownloadLeavesTheCopyCaughtUp) {
  host_.answer(404, R"({"error":"no such attachment"})");
  api::HttpReplicaSource source(remote_, files_.path("copy"), "key");
  const auto error = must_fail(runtime_.block_on(source.draft_attachment("e", "d/1", "a1", "v1")));
  EXPECT_EQ(error.full(), "the hosted service answered 404: no such attachment");
  EXPECT_EQ(host_.seen().back().target(), "/drafts/d%2F1/attachments/a1?epoch=e&version=v1");
  EXPECT_TRUE(caught_up());
}

}  // namespace
}  // namespace zarno::server
