/*
 * Drives one client over an engine launched in a temporary directory, beside a window that records
 * each command and answers it from fixed data. A call either runs through the engine's router in
 * this process or leaves as a window command, and the recorded list tells which way it went. The
 * steps build on one another: the session is stored before the first read, and the sign-out comes
 * last because it ends what the earlier reads rely on.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/ids.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/engine_application.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

// The window's command channel, answering the workspace list from a fixed text and push tokens
// with null, as on Linux.
class Window : public Invoke {
 public:
  // Names in order of arrival; while the list is empty, no call has gone out through the window.
  std::vector<std::string> commands;

  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value) override {
    commands.push_back(command);
    if (command == "push:get-token") co_return json::Value(nullptr);
    co_return http(200, R"({"workspaces":[]})");
  }
};

TEST(EngineRoad, ServesTheDevicesPathsInProcessAndForgetsTheCopiesAtSignOut) {
  TempDir dir;
  auto engine = must(engine::Engine::launch(dir.path()));
  const auto& local = *engine.handle();
  auto app = std::make_shared<app::App>(app::App::Parts{.router = local.router(),
                                                        .session = local.session,
                                                        .copies = local.copies,
                                                        .hosted_base = "http://127.0.0.1:9"});
  app::EngineApplication desktop(app);
  auto window = std::make_shared<Window>();
  const Client client(window, desktop);
  async::Runtime runtime({.name = "window", .threads = 1});
  // The token has an hour left (3'600'000 ms), so it does not run out during the test.
  must(local.session->set(server::Session{.url = "http://127.0.0.1:9",
                                          .issuer = "http://127.0.0.1:9",
                                          .client_id = "desk",
                                          .access = "a",
                                          .expires = server::now_ms() + 3'600'000}));

  const auto snapshot = must(runtime.block_on(client.sync()));
  EXPECT_EQ(snapshot.kind, must(runtime.block_on(client.sync())).kind);
  EXPECT_TRUE(window->commands.empty());

  // A hosted read first opens a workspace; a person with none is refused.
  const auto refused = must_fail(runtime.block_on(client.thread("m1")));
  EXPECT_TRUE(refused.is<ApiError::Refused>());
  EXPECT_EQ(refused.text(), "No workspace is available.");
  // One command only: the empty workspace list ended the call before the thread itself was asked
  // for.
  EXPECT_EQ(window->commands, std::vector<std::string>{"http:get"});

  // Gives the sign-out a directory to remove; the check below would prove nothing if it had never
  // existed.
  std::filesystem::create_directories(dir / "workspaces" / "w1");
  must(runtime.block_on(client.sign_out()));
  EXPECT_FALSE(std::filesystem::exists(dir / "workspaces"));
  EXPECT_EQ(local.session->current(), std::nullopt);
  EXPECT_TRUE(local.session->signed_out());
  // The same path answered twice above, so it is the missing session that cancels it now.
  EXPECT_EQ(must_fail(runtime.block_on(client.sync())), ApiError::Cancelled{});
  engine.stop();
}

}  // namespace
}  // namespace zarno::client
