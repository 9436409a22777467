/*
 * Launches whole engines on temporary data roots and checks them from outside: the token file, the
 * loopback server, stopping, the hold on the data root and the clean-up when a session ends. An
 * engine's handle gives access to its router, session, copies and token, which the tests use as
 * the application would. Engines from launch are private to their test, while start publishes one
 * for the whole process, so everything that depends on start sits in a single test. Clean-up after
 * a sign-out runs in the background and is polled for.
 */
#include "src/engine/engine.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "src/engine/commands.hpp"

namespace zarno::engine {
namespace {

namespace fs = std::filesystem;

// Keeps only the permission bits: a regular file's 0100600 becomes 0600. When stat fails the
// zeroed struct gives 0, which does not match the expected mode.
unsigned mode_of(const fs::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(LocalToken, AnEmptyFileGetsAFreshTokenAndAGivenOneIsKeptAsItIs) {
  TempDir dir;
  std::ofstream(dir / "local-token").close();
  const auto fresh = must(local_token(dir.path()));
  // 64 hexadecimal digits stand for 32 bytes.
  EXPECT_EQ(fresh.size(), 64u);
  EXPECT_EQ(fresh.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The second call must find the first one's token in the file; a new token each time would lock
  // out clients that hold the earlier one.
  EXPECT_EQ(must(local_token(dir.path())), fresh);
  EXPECT_EQ(mode_of(dir / "local-token"), 0600u);

  // The newline belongs to the token: the content is returned unchanged, without trimming. The
  // wider mode set next must be narrowed again even though the token itself is kept.
  std::ofstream(dir / "local-token") << "kept\n";
  ::chmod((dir / "local-token").c_str(), 0644);
  EXPECT_EQ(must(local_token(dir.path())), "kept\n");
  EXPECT_EQ(mode_of(dir / "local-token"), 0600u);
}

// An HTTP status from the loopback server.
std::uint16_t status(const std::string& url, std::optional<std::string> token) {
  // A runtime and client are made for each call, so no connection is carried over from one request
  // to the next.
  async::Runtime runtime({.name = "client", .threads = 0});
  http::client::Client client;
  http::client::Request request{.url = must(http::Url::parse(url))};
  // Without a token the header is left out altogether, which is a different case from sending a
  // wrong one.
  if (token) request.headers.set("Authorization", "Bearer " + *token);
  return must(runtime.block_on(client.send(std::move(request)))).status();
}

TEST(Engine, TheLoopbackServerListensOnLoopbackAndLeavesAuthenticationToTheRouter) {
  TempDir dir;
  auto engine = must(Engine::launch(dir.path()));
  auto& local = *engine.handle();
  const auto address = must(loopback_address(local));
  EXPECT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
  // Asking again gives the same address, so a client that was told it earlier can go on using it.
  EXPECT_EQ(must(loopback_address(local)), address);
  EXPECT_EQ(status(address + "/sync", std::nullopt), 401);
  EXPECT_EQ(status(address + "/sync", "wrong"), 401);
  EXPECT_EQ(status(address + "/sync", local.token), 200);
  engine.stop();
}

TEST(Engine, StoppingEndsPromptlyAndCheckpointsTheLog) {
  TempDir dir;
  auto engine = must(Engine::launch(dir.path()));
  async::Runtime caller({.name = "caller", .threads = 0});
  auto router = engine.handle()->router();
  // An answered request shows that the copy is open before its log is measured.
  EXPECT_EQ(must(caller.block_on(router.request("GET", "/sync", std::nullopt, false))).status, 200);
  // A connection of our own keeps the log file in place, so that its size tells.
  auto reader = must(server::Bucket::open((dir / "zarno.db").string(), kBucketKey));
  must(reader.connection().run("CREATE TABLE scratch (x)"));
  // The write above went to the write-ahead log, so there is something for the stop to move into
  // the database. Without this check an empty log at the end would prove nothing.
  EXPECT_GT(fs::file_size(dir / "zarno.db-wal"), 0u);
  const auto started = std::chrono::steady_clock::now();
  engine.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Size 0 means the log was truncated as well as copied, since a plain SQLite checkpoint leaves
  // the file at its length.
  EXPECT_EQ(fs::file_size(dir / "zarno.db-wal"), 0u);
  // The router was taken before the stop and outlives the engine, so a late request must fail and
  // not hang.
  EXPECT_FALSE(caller.block_on(router.request("GET", "/sync", std::nullopt, false)));
}

// Two engines on one data root would write one store and break it; the stopped one lets it go.
TEST(Engine, ASecondLaunchOnTheSameRootIsRefusedUntilTheFirstStops) {
  TempDir dir;
  auto engine = must(Engine::launch(dir.path()));
  auto second = Engine::launch(dir.path());
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is(server::DataFolderError::in_use)) << second.error().full();
  // The refused launch must not have disturbed the first engine, which still answers with its own
  // token.
  EXPECT_EQ(status(must(loopback_address(*engine.handle())) + "/sync", engine.handle()->token),
            200);
  engine.stop();
  // The same root opens again straight after the stop, so the hold ends with stop and not with the
  // Engine object, which is still in scope.
  must(Engine::launch(dir.path())).stop();
}

TEST(Engine, ALaunchThatHandedOverLeavesTheLogToTheInstanceThatRuns) {
  TempDir dir;
  auto engine = must(Engine::launch(dir.path()));
  // The instance that runs, writing the same copy.
  auto running = must(server::Bucket::open((dir / "zarno.db").string(), kBucketKey));
  must(running.connection().run("CREATE TABLE scratch (x)"));
  const auto logged = fs::file_size(dir / "zarno.db-wal");
  ASSERT_GT(logged, 0u);
  // With this flag set, stop leaves the log alone; the equal size below shows that no checkpoint
  // truncated it.
  engine.handle()->handed_over->store(true);
  engine.stop();
  EXPECT_EQ(fs::file_size(dir / "zarno.db-wal"), logged);
}

// Polls until the condition holds, for at most two seconds.
bool soon(const std::function<bool()>& condition) {
  // 200 rounds of 10 ms make the two seconds.
  for (int i = 0; i < 200 && !condition(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asked once more after the loop, so a condition that came true during the last sleep counts. It
  // must therefore bear being called again after it has held.
  return condition();
}

TEST(Engine, TheEndOfASessionForgetsTheLocalMail) {
  TempDir dir;
  auto engine = must(Engine::launch(dir.path()));
  auto& local = *engine.handle();
  async::Runtime caller({.name = "caller", .threads = 0});
  const server::Session session{.url = "http://127.0.0.1:9",
                                .issuer = "http://127.0.0.1:9",
                                .client_id = "zarno-desktop",
                                .access = "hosted",
                                .expires = 4'000'000'000'000};

  must(local.session->set(session));
  must(caller.block_on(local.copies->select("w1")));
  // First way out: clearing the session is enough. The files go afterwards in the background,
  // hence the polling.
  must(local.session->set(std::nullopt));
  EXPECT_TRUE(
      soon([&] { return !fs::exists(dir / "workspaces") && !fs::exists(dir / "workspace"); }));

  must(local.session->set(session));
  must(caller.block_on(local.copies->select(std::nullopt)));
  // Second way out: the notification alone must clear the session and then remove the copy in the
  // data root.
  local.copies->session_end()->notify_one();
  EXPECT_TRUE(soon([&] { return !local.session->current(); })) << "a deleted account signs out";
  EXPECT_TRUE(soon([&] { return !fs::exists(dir / "zarno.db"); }));
  EXPECT_FALSE(local.copies->ready());
  engine.stop();
}

TEST(Engine, MailThatASignOutLeftBehindIsForgottenAtTheNextStart) {
  TempDir dir;
  const server::Session session{.url = "http://127.0.0.1:9",
                                .issuer = "http://127.0.0.1:9",
                                .client_id = "zarno-desktop",
                                .access = "hosted",
                                .expires = 4'000'000'000'000};
  {
    // The engine is stopped and destroyed within the block, so the data root is free when the
    // session file is changed behind its back and the next launch follows.
    auto engine = must(Engine::launch(dir.path()));
    async::Runtime caller({.name = "caller", .threads = 0});
    must(engine.handle()->session->set(session));
    must(caller.block_on(engine.handle()->copies->select("w1")));
    engine.stop();
  }
  ASSERT_TRUE(fs::exists(dir / "workspaces" / "w1" / "zarno.db"));
  // Signed out with the copies still on disk, as a failed forgetting leaves it.
  must(
      must(server::DeviceSession::open(dir / server::DeviceSession::kFileName))->set(std::nullopt));

  auto engine = must(Engine::launch(dir.path()));
  // Checked without polling: the forgetting is finished by the time launch returns.
  EXPECT_FALSE(fs::exists(dir / "workspaces"));
  EXPECT_FALSE(fs::exists(dir / "workspace"));
  engine.stop();

  // The opposite case: with a session on disk, a launch must not touch the workspace directories.
  must(must(server::DeviceSession::open(dir / server::DeviceSession::kFileName))->set(session));
  fs::create_directories(dir / "workspaces" / "w2");
  must(Engine::launch(dir.path())).stop();
  EXPECT_TRUE(fs::exists(dir / "workspaces" / "w2")) << "a signed-in device keeps its copies";
}

// The answer of a command that should succeed.
json::Value answered(std::expected<json::Value, std::string> result) {
  EXPECT_TRUE(result) << result.error();
  // A failure is recorded above and null returned, so the calling test goes on to its next check.
  return result.value_or(nullptr);
}

// The process-wide handle can be published once, so its commands are shown in one test.
TEST(Engine, TheCommandsServeThePublishedEngine) {
  // These two must come before start, since the published handle is not withdrawn again within the
  // process.
  EXPECT_EQ(engine_command(nullptr).error(), "the mail engine is not running");
  EXPECT_EQ(session_command(nullptr).error(), "the mail engine is not running");
  TempDir dir;
  auto engine = must(start(dir.path()));
  EXPECT_EQ(must_fail(start(dir.path())).text(), "the mail engine is already running");

  const auto answer = answered(engine_command(nullptr));
  EXPECT_EQ(answer.at("token").as_string(), engine.handle()->token);
  EXPECT_TRUE(answer.at("baseUrl").as_string().starts_with("http://127.0.0.1:"));
  EXPECT_EQ(answered(engine_command(nullptr)), answer);

  EXPECT_TRUE(answered(session_command(nullptr)).is_null());
  const auto record = must(json::parse(
      R"({"session":{"url":"https://api.example","issuer":"https://id.example","clientId":"c",)"
      R"("access":"a","refresh":"r","expires":5,"extra":1}})"));
  EXPECT_TRUE(answered(session_set_command(record)).is_null());
  // Only the access token and its expiry are handed out. The refresh token, the addresses and the
  // client id stay inside the engine, and the unknown "extra" field did not make the record fail.
  EXPECT_EQ(json::write(answered(session_command(nullptr))), R"({"access":"a","expires":5})");

  auto wrong = record;
  auto& fields = wrong.at("session").as_object();
  // The value is copied out before the object is changed, so the insertion and the removal below
  // cannot affect it.
  const json::Value client = fields.at("clientId");
  fields["client_id"] = client;
  json::erase(fields, "clientId");
  // A record with a misspelt key is refused as a whole, and the session stored before stays in
  // force.
  EXPECT_FALSE(session_set_command(wrong));
  EXPECT_EQ(engine.handle()->session->current()->client_id, "c");

  // An explicit null is the sign-out: the command succeeds, and afterwards there is no current
  // session.
  EXPECT_TRUE(answered(session_set_command(must(json::parse(R"({"session":null})")))).is_null());
  EXPECT_FALSE(engine.handle()->session->current());
  EXPECT_TRUE(engine.handle()->session->signed_out());
  engine.stop();
}

}  // namespace
}  // namespace zarno::engine
