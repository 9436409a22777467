/*
 * Runs WorkspaceCopies against a temporary data root and checks three things: which files it
 * leaves there, which copy is current, and what the local router answers as a result. The copies
 * work through a handle to the engine runtime, while each test blocks on a second runtime. The
 * router in use travels through a watch channel whose sender belongs to the copies and whose
 * receiver stays with the fixture. A session has to be in place before a copy can be selected, so
 * the constructor stores one first.
 */
#include "src/engine/copies.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/files.hpp"
#include "platform/src/http/server.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::engine {
namespace {

namespace fs = std::filesystem;

// A failed read gives the empty string, so a missing file and an empty one look alike to the
// callers.
std::string read(const fs::path& path) { return files::read(path).value_or(""); }

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line of a test runs.
void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

// Workspace copies in a temporary data root, signed in to a hosted service that never answers.
class CopiesTest : public testing::Test {
 protected:
  // The session is stored before the copies are built over it, so every test begins signed in; a
  // test that needs the other state clears the session itself.
  CopiesTest() {
    session_ = must(server::DeviceSession::open(dir_ / "session.json"));
    must(session_->set(server::Session{.url = "http://127.0.0.1:9",
                                       .issuer = "http://127.0.0.1:9",
                                       .client_id = "zarno-desktop",
                                       .access = "hosted-token",
                                       .expires = 4'000'000'000'000}));
    // The channel starts with a router that has no routes, so the receiver has something to hold
    // before the first copy is selected.
    auto [sender, receiver] =
        async::watch::channel<RouterSlot>(std::make_shared<const http::Router>());
    routers_.emplace(std::move(receiver));
    copies_ = std::make_shared<WorkspaceCopies>(
        WorkspaceCopies::Parts{.runtime = RuntimeHandle(engine_),
                               .root = dir_.path(),
                               .token = "local",
                               .session = session_,
                               .hub = server::SyncControl::device(),
                               .routers = std::move(sender)});
  }

  Result<void> select(std::optional<std::string> id) {
    return caller_.block_on(copies_->select(std::move(id)));
  }

  std::optional<std::string> current_id() {
    auto slot = caller_.block_on(copies_->lock());
    return *slot ? (*slot)->id : std::optional<std::string>("<none>");
  }

  // Asks with the same token the copies were given, through the router the slot holds at that
  // moment. The tests read 200 as a copy being in service and 404 as none being there.
  std::uint16_t local_status(std::string path) {
    LocalRouter router(RuntimeHandle(engine_), "local", *routers_);
    return must(caller_.block_on(router.request("GET", std::move(path), std::nullopt, false)))
        .status;
  }

  // Members are destroyed in reverse order, so the copies go first, then the session and the
  // runtimes, and the directory is removed only when nothing above it is left to write there.
  TempDir dir_;
  async::Runtime engine_{{.name = "engine", .threads = 2}};
  async::Runtime caller_{{.name = "caller", .threads = 0}};
  std::shared_ptr<server::DeviceSession> session_;
  std::optional<RouterReceiver> routers_;
  std::shared_ptr<WorkspaceCopies> copies_;
};

TEST_F(CopiesTest, AHostedCopyLivesInItsOwnDirectoryAndIsRemembered) {
  must(select("w1"));
  EXPECT_TRUE(fs::exists(dir_ / "workspaces" / "w1" / "zarno.db"));
  EXPECT_EQ(copies_->last_used(), "w1");
  EXPECT_EQ(current_id(), "w1");
  EXPECT_EQ(local_status("/sync"), 200);
  EXPECT_FALSE(copies_->ready()) << "a bucket never mirrored cannot answer for the hosted one";

  // The marker gets a text that a real selection would overwrite with the id. Finding it unchanged
  // shows that the second select wrote nothing.
  write(dir_ / "workspace", "changed");
  must(select("w1"));
  EXPECT_EQ(read(dir_ / "workspace"), "changed") << "selecting the current copy does nothing";
}

TEST_F(CopiesTest, TheCopyWithoutAnIdLivesInTheDataRoot) {
  must(select("w1"));
  must(select(std::nullopt));
  EXPECT_TRUE(fs::exists(dir_ / "zarno.db"));
  // An empty string means the copy without an id was used last. It differs from nullopt, which the
  // forgetting test expects once no marker is left.
  EXPECT_EQ(copies_->last_used(), "");
  EXPECT_EQ(current_id(), std::nullopt);
}

TEST_F(CopiesTest, SelectingWhileSignedOutFails) {
  must(session_->set(std::nullopt));
  EXPECT_EQ(must_fail(select("w1")).text(), "sign in to open a workspace");
  // The refusal comes before any directory is made, so a failed select leaves no trace in the data
  // root.
  EXPECT_FALSE(fs::exists(dir_ / "workspaces"));
}

TEST_F(CopiesTest, AnIdThatIsNotOnePlainNameIsRefused) {
  // The last id is built with its length, 3, because a constructor from a plain literal would stop
  // at the zero byte and leave "a", which is an acceptable name.
  for (const auto& id :
       std::vector<std::string>{"..", ".", "a/b", "/etc", std::string("a\0b", 3)}) {
    EXPECT_EQ(must_fail(select(id)).text(),
              std::format("the workspace id {} is not a plain name", quoted(id)));
  }
  EXPECT_FALSE(fs::exists(dir_ / "workspaces"));
  // The marker is read back from disk, so a path written into it must not lead to an opening
  // either.
  write(dir_ / "workspace", "../..");
  EXPECT_FALSE(copies_->cached_opening());
}

TEST_F(CopiesTest, ForgettingRemovesEveryCopyAndTheMarkers) {
  // Both kinds of copy are made, one in the data root and one under "workspaces", so that
  // forgetting has both layouts to remove.
  must(select(std::nullopt));
  copies_->remember_start_space("", "focus");
  must(select("w1"));
  const server::MemberOf member{.id = "w1", .name = "Home", .role = server::Role::user};
  copies_->remember_membership(member);
  EXPECT_EQ(copies_->kept_membership("w1"), member);
  // The copy without an id keeps the messages it had not yet saved or sent in the data root.
  fs::create_directories(dir_ / "unsent" / "3331");
  write(dir_ / "unsent" / "3331" / "message.json", "{}");
  {
    // The caller takes the lock and passes the held slot to forget, which empties it. No other
    // selection can come in between, and the lock is freed at the end of the block.
    auto slot = caller_.block_on(copies_->lock());
    must(caller_.block_on(copies_->forget(slot)));
    EXPECT_FALSE(*slot);
  }
  EXPECT_EQ(copies_->kept_membership("w1"), std::nullopt) << "the next sign-in gets no rights";
  for (auto name : {"workspaces", "workspace", "zarno.db", "zarno.db-wal", "zarno.db-shm",
                    "start-space", "unsent"}) {
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  }
  // The session file lies in the same directory but is no part of a copy, so forgetting must leave
  // it alone.
  EXPECT_TRUE(fs::exists(dir_ / "session.json"));
  EXPECT_EQ(copies_->last_used(), std::nullopt);
  EXPECT_FALSE(copies_->cached_opening());
  EXPECT_EQ(local_status("/sync"), 404);
}

// A change made just before a sign-out goes to the hosted service before the copy goes, whether
// the replay it started is still running or has not begun, and no store is left behind.
TEST_F(CopiesTest, ForgettingSendsWhatIsQueuedBeforeTheFilesGo) {
  // The service runs on a thread of its own, so it can answer while the test thread is blocked in
  // forget.
  async::Runtime hosted{{.name = "hosted", .threads = 1}};
  std::atomic<int> saved = 0;
  http::Router router;
  // Slow to answer, so that the replay the change starts is still waiting when the copy goes.
  router.route("PUT", "/drafts/{id}", [&saved](http::Request) -> http::Task<http::Response> {
    co_await async::sleep(std::chrono::milliseconds(300));
    // Counted after the wait, so a request given up during the 300 ms does not pass for a saved
    // draft.
    ++saved;
    co_return http::Response::bytes(200, "application/json", "{}");
  });
  auto server = must(http::Server::start(hosted, std::move(router)));
  // Replaces the fixture's unreachable address before the copy is selected, so that the queued
  // change has somewhere to go.
  must(session_->set(server::Session{.url = std::format("http://127.0.0.1:{}", server.port()),
                                     .issuer = "http://127.0.0.1:9",
                                     .client_id = "zarno-desktop",
                                     .access = "hosted-token",
                                     .expires = 4'000'000'000'000}));
  must(select(std::nullopt));
  LocalRouter local(RuntimeHandle(engine_), "local", *routers_);
  const auto put = must(caller_.block_on(local.request(
      "PUT", "/drafts/d1",
      R"({"from":"me@example.org","to":"ann@example.org","subject":"Plans","body_html":"<p>x</p>"})",
      false)));
  ASSERT_EQ(put.status, 200);
  {
    auto slot = caller_.block_on(copies_->lock());
    must(caller_.block_on(copies_->forget(slot)));
  }
  // Exactly one: the change is neither lost with the files nor sent a second time when forget
  // meets the replay already under way.
  EXPECT_EQ(saved.load(), 1);
  EXPECT_FALSE(fs::exists(dir_ / "zarno.db"));
}

// Before a sign-out, a message sent that the hosted service could not be reached for is told as
// unsent, and stays in the copy: forgetting the copy now would take it with the files.
TEST_F(CopiesTest, AQueuedSendThatCouldNotGoIsToldUnsent) {
  must(select(std::nullopt));
  // With nothing queued the count is 0, which gives the later 1 its meaning.
  EXPECT_EQ(must(caller_.block_on(copies_->send_queued())), 0u);
  {
    // The send is put straight into the store through a second connection, which the block closes
    // before the copies look at the queue.
    auto bucket = must(server::Bucket::open(path_text(dir_ / "zarno.db"), kBucketKey));
    server::action::intent::Send send{.account = "work",
                                      .message_id = "<m1@example.org>",
                                      .to = {"ann@example.org"},
                                      .body_text = "Plans"};
    send.draft.draft.id = "d1";
    must(bucket.enqueue_action("draft:d1", {.value = send}));
  }
  // The result counts what is still unsent: one send was queued, the service cannot be reached, so
  // 1 comes back.
  EXPECT_EQ(must(caller_.block_on(copies_->send_queued())), 1u);
  auto bucket = must(server::Bucket::open(path_text(dir_ / "zarno.db"), kBucketKey));
  EXPECT_EQ(must(bucket.actions()).size(), 1u);
}

TEST_F(CopiesTest, AFailedMarkerWriteLeavesNoCopyCurrent) {
  // A directory under the marker's name makes writing the marker fail, while the rest of the
  // selection could still succeed.
  fs::create_directory(dir_ / "workspace");
  EXPECT_FALSE(select("w1"));
  EXPECT_EQ(current_id(), "<none>");
  EXPECT_FALSE(copies_->ready());
  EXPECT_EQ(local_status("/sync"), 404) << "the failed copy answers nothing";
}

TEST_F(CopiesTest, TheStartSpaceIsMainUnlessOneIsGiven) {
  must(select("w1"));
  // With no space given, "main" is written to the file, so a later read finds a name and not a
  // gap.
  copies_->remember_start_space("w1", std::nullopt);
  EXPECT_EQ(read(dir_ / "workspaces" / "w1" / "start-space"), "main");
  copies_->remember_start_space("w1", "later");
  EXPECT_EQ(read(dir_ / "workspaces" / "w1" / "start-space"), "later");
  EXPECT_FALSE(copies_->cached_opening()) << "the copy has no mirror progress yet";
}

// A write that fails part way, as on a full disk, leaves the space chosen before: here the new
// text cannot even be put beside the file, where a folder stands in its way.
TEST_F(CopiesTest, AStartSpaceThatCannotBeWrittenKeepsTheOneBefore) {
  must(select("w1"));
  copies_->remember_start_space("w1", "later");
  fs::create_directory(dir_ / "workspaces" / "w1" / "start-space.tmp");
  // Capturing starts after the earlier steps, so the text checked below comes from the failing
  // save.
  platform::LogCapture log;
  copies_->remember_start_space("w1", "reading");
  EXPECT_EQ(read(dir_ / "workspaces" / "w1" / "start-space"), "later");
  EXPECT_THAT(log.take(), testing::HasSubstr("save start space: "));
}

}  // namespace
}  // namespace zarno::engine
