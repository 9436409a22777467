#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/security_manager.hpp"
#include "ravu/plugins/opener/src/opener_plugin.hpp"
#include "ravu/plugins/testing/support/fake_program.hpp"

namespace ravu::plugins::opener {
namespace {

namespace async = platform::async;
using Calls = std::vector<std::vector<std::string>>;

// Runs the plug-in's commands as a windowless caller whose "opener" scope is one directory.
struct Opener : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 2}};
  testing::FakeProgram xdg_open{"xdg-open"};
  platform::TempDir allowed;
  std::shared_ptr<security::SecurityManager> security = [this] {
    auto manager = std::make_shared<security::SecurityManager>();
    manager->add_global_scope("opener", {.allowed = {allowed.path().string() + "/**"}});
    return manager;
  }();
  bool with_context = true;

  async::Task<runtime::CommandResult> command(std::string_view name, json::Value arguments) {
    for (auto& descriptor : OpenerPlugin().async_commands()) {
      if (descriptor.name == name) return (*descriptor.handler)(std::move(arguments));
    }
    throw std::logic_error("no such command");
  }

  runtime::CommandResult call(std::string_view name, std::string_view key, std::string value) {
    json::Object arguments;
    arguments[key] = value;
    auto task = command(name, std::move(arguments));
    if (!with_context) return tasks.block_on(std::move(task));
    runtime::RequestContext caller;
    caller.security.security = security;
    return tasks.block_on(runtime::request_context.with(std::move(caller), std::move(task)));
  }
  runtime::CommandResult open(std::string target) {
    return call("opener:open", "target", std::move(target));
  }

  std::string file(std::string_view name) {
    const auto path = allowed / std::string(name);
    std::ofstream(path) << "x";
    return path.string();
  }
};

constexpr std::string_view denied = "Filesystem access denied by security policy";
constexpr std::string_view bad_scheme =
    "URL scheme not allowed. Permitted: http, https, mailto, file, or filesystem paths.";

TEST_F(Opener, WebAndMailUrlsOpenAsTheyAreEvenWithoutACaller) {
  with_context = false;
  EXPECT_EQ(open("HTTPS://Example.org/a?b=1").value(), "ok");
  EXPECT_EQ(open("mailto:ann@example.org").value(), "ok");
  EXPECT_EQ(open(file("f.txt")).error(), denied);
  EXPECT_EQ(xdg_open.calls(), (Calls{{"HTTPS://Example.org/a?b=1"}, {"mailto:ann@example.org"}}));
}

TEST_F(Opener, OtherSchemesAreRefused) {
  for (auto target : {"", "data:text/plain,x", "javascript:alert(1)", "zarno:open"}) {
    EXPECT_EQ(open(target).error(), bad_scheme) << target;
  }
  EXPECT_TRUE(xdg_open.calls().empty());
}

TEST_F(Opener, PathsAndFileUrlsOpenAsTheResolvedPathThatWasChecked) {
  const auto plain = file("a b.txt");
  const auto dash = file("-n");
  EXPECT_EQ(open(plain).value(), "ok");
  EXPECT_EQ(open("FILE://" + allowed.path().string() + "/a%20b.txt").value(), "ok");
  ASSERT_EQ(chdir(allowed.path().c_str()), 0);
  EXPECT_EQ(open("-n").value(), "ok");
  EXPECT_EQ(xdg_open.calls(), (Calls{{plain}, {plain}, {dash}}));
}

TEST_F(Opener, PathsOutsideTheScopeOrThroughParentsAreRefused) {
  const platform::TempDir elsewhere;
  std::ofstream(elsewhere / "secret") << "s";
  std::filesystem::create_directory(allowed / "sub");
  const auto inside = allowed.path().string();
  const auto relative_to_secret =
      std::filesystem::relative(elsewhere / "secret", allowed / "sub").string();
  // With every slash escaped, no ".." stands between separators until the path is decoded.
  std::string escaped_to_secret;
  for (char c : relative_to_secret) escaped_to_secret += c == '/' ? "%2F" : std::string(1, c);
  for (const auto& target : {
           (elsewhere / "secret").string(),
           "file://" + (elsewhere / "secret").string(),
           inside + "/sub/../" + "x",
           inside + "/sub/%2e%2e/x",
           // Decoded, this leaves the scope: it must be judged decoded.
           "file://" + inside + "/sub%2F..%2F" + relative_to_secret,
           "file://" + inside + "/sub%2F" + escaped_to_secret,
           "file://" + inside + "/%zz",
       }) {
    EXPECT_EQ(open(target).error(), denied) << target;
  }
  EXPECT_TRUE(xdg_open.calls().empty());
}

TEST_F(Opener, RevealOpensTheFolderOfAFileOrTheDirectoryItself) {
  std::filesystem::create_directory(allowed / "dir");
  const auto text = file("dir/f.txt");
  EXPECT_EQ(call("opener:reveal", "path", text).value(), "ok");
  EXPECT_EQ(call("opener:reveal", "path", (allowed / "dir").string()).value(), "ok");
  EXPECT_EQ(call("opener:reveal", "path", "/etc/hostname").error(), denied);
  const auto dir = (allowed / "dir").string();
  EXPECT_EQ(xdg_open.calls(), (Calls{{dir}, {dir}}));
}

TEST_F(Opener, AFailingOrMissingProgramIsReported) {
  xdg_open.set_exit_code(4);
  EXPECT_EQ(open("https://example.org/").error(), "Failed to open: exit status: 4");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(call("opener:reveal", "path", file("f")).error(),
            "Failed to reveal: No such file or directory (os error 2)");
}

TEST_F(Opener, AWaitingProgramHoldsNoWorker) {
  testing::FakeProgram slow(
      "xdg-open",
      std::format("while [ ! -e '{}/release' ]; do sleep 0.01; done", allowed.path().string()));
  runtime::RequestContext caller;
  caller.security.security = security;
  std::vector<async::JoinHandle<runtime::CommandResult>> waiting;
  for (int i = 0; i < 3; ++i) {
    json::Object arguments;
    arguments["target"] = "https://example.org/";
    waiting.push_back(tasks.spawn(
        runtime::request_context.with(caller, command("opener:open", std::move(arguments)))));
  }
  // Both workers are free for other commands while three programs wait.
  EXPECT_EQ(tasks.block_on([]() -> async::Task<int> { co_return 7; }()), 7);
  std::ofstream(allowed / "release") << "";
  for (auto& handle : waiting) {
    EXPECT_EQ(tasks.block_on(handle.join()).value(), "ok");
  }
}

}  // namespace
}  // namespace ravu::plugins::opener
