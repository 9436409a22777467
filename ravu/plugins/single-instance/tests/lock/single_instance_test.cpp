#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/plugins/single-instance/src/single_instance_plugin.hpp"
#include "ravu/plugins/testing/support/registration.hpp"

namespace ravu::plugins::single_instance {
namespace {

namespace async = platform::async;

json::Value id(std::string_view value) { return json::Object{{"id", value}}; }

// The compact text of a command's answer, or its error text.
std::string text(const runtime::CommandResult& result) {
  return result ? json::write(*result) : "error: " + result.error();
}

// A private lock directory, and an event emitter whose lifecycle events are written down.
struct SingleInstance : ::testing::Test {
  platform::TempDir tmp;
  async::Runtime tasks{{.name = "test", .threads = 1}};
  std::unique_ptr<runtime::Runtime> commands = [this] {
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    return std::make_unique<runtime::Runtime>(runtime::RuntimeLimits{},
                                              runtime::DeliverySender(std::move(sender)), tasks);
  }();
  std::mutex mutex;
  std::vector<std::string> events;

  void SetUp() override {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    auto emitter = commands->event_emitter();
    for (std::string name : {"lifecycle:reopen", "lifecycle:open-url", "lifecycle:open-file"}) {
      emitter.listen(name, std::nullopt,
                     [this, name](std::string_view, const json::Value& payload) {
                       std::lock_guard hold(mutex);
                       events.push_back(name + " " + json::write(payload));
                     });
    }
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  void initialise(SingleInstancePlugin& plugin) {
    plugin::InitContext context("com.zarno", commands->event_emitter());
    ASSERT_TRUE(plugin.initialize(context));
  }

  std::vector<std::string> wait_for_events(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard hold(mutex);
        if (events.size() >= count) return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard hold(mutex);
    return events;
  }

  std::filesystem::path lock() const { return tmp / "ravu-com.bostrel.zarno.lock"; }
};

// Runs `body` in a child process as a user other than root ("nobody" when this process is root),
// since root's sockets would all look like the holder's own. Gives whether `body` held.
bool as_unprivileged_user(const std::filesystem::path& dir, const std::function<bool()>& body) {
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstanceRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  SingleInstancePlugin plugin;
  must(testing::register_alone(plugin));
}

TEST(LockDirectory, AnEmptyVariableCountsAsUnset) {
  ::setenv("TMPDIR", "", 1);
  ::setenv("TMP", "/var/tmp", 1);
  EXPECT_EQ(lock_directory(), "/var/tmp");
  ::unsetenv("TMP");
  EXPECT_EQ(lock_directory(), "/tmp");
  ::unsetenv("TMPDIR");
}

TEST_F(SingleInstance, TheHolderRecordsItsProcessAndPortAndReleasesTheFile) {
  SingleInstancePlugin plugin;
  initialise(plugin);
  EXPECT_FALSE(plugin.is_locked());
  EXPECT_EQ(text(plugin.acquire(id("com.bostrel.zarno"))), R"({"acquired":true})");
  EXPECT_EQ(must(platform::files::read(lock())),
            std::format("{}\n{}\n", ::getpid(), plugin.port()));
  EXPECT_NE(plugin.port(), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp / "ravu-com.bostrel.zarno.recovery"));
  EXPECT_EQ(text(plugin.acquire(id("com.bostrel.zarno"))), R"({"acquired":true})");
  EXPECT_EQ(plugin.acquire(id("other")).error(),
            "A different single-instance lock is already held by this process");
  EXPECT_EQ(text(plugin.release()), R"("ok")");
  EXPECT_FALSE(plugin.is_locked());
  EXPECT_FALSE(std::filesystem::exists(lock()));
  EXPECT_EQ(text(plugin.release()), R"("ok")");
}

TEST_F(SingleInstance, ASecondLaunchHandsItsUrlsAndFilesToTheHolder) {
  SingleInstancePlugin first;
  initialise(first);
  EXPECT_TRUE(first.acquire(id("com.bostrel.zarno")));
  const auto file = tmp / "note.txt";
  std::ofstream(file) << "x";
  SingleInstancePlugin second([&] {
    return std::vector<std::string>{"com.zarno://cb?code=1", file.string(), "C:\\missing"};
  });
  EXPECT_EQ(text(second.acquire(id("com.bostrel.zarno"))), R"({"acquired":false})");
  EXPECT_FALSE(second.is_locked());
  EXPECT_EQ(wait_for_events(3),
            (std::vector<std::string>{
                "lifecycle:reopen {}",
                R"(lifecycle:open-url {"url":"com.zarno://cb?code=1"})",
                std::format(R"(lifecycle:open-file {{"path":"{}"}})", file.string()),
            }));
}

TEST_F(SingleInstance, AHandOverReachesOnlyALiveHolderAndNeverTakesTheLock) {
  SingleInstancePlugin launch([] { return std::vector<std::string>{"com.zarno:/quit"}; });
  EXPECT_EQ(launch.hand_over("com.bostrel.zarno"), false);
  EXPECT_FALSE(std::filesystem::exists(lock()));
  std::ofstream(lock()) << "2147483646\n4000\n";
  EXPECT_EQ(launch.hand_over("com.bostrel.zarno"), false);
  EXPECT_FALSE(launch.is_locked());
  EXPECT_EQ(launch.hand_over("../elsewhere").error(),
            "Invalid lock ID: must be a single safe path component");

  SingleInstancePlugin holder;
  initialise(holder);
  ASSERT_TRUE(holder.acquire(id("com.bostrel.zarno")));
  EXPECT_EQ(launch.hand_over("com.bostrel.zarno"), true);
  EXPECT_FALSE(launch.is_locked());
  EXPECT_EQ(wait_for_events(2), (std::vector<std::string>{
                                    "lifecycle:reopen {}",
                                    R"(lifecycle:open-url {"url":"com.zarno:/quit"})",
                                }));
  // The holder's own question never hands over to itself.
  EXPECT_EQ(holder.hand_over("com.bostrel.zarno"), false);
}

TEST_F(SingleInstance, AStaleLockIsTakenOver) {
  std::ofstream(lock()) << "2147483646\n4000\n";
  SingleInstancePlugin plugin;
  initialise(plugin);
  EXPECT_EQ(text(plugin.acquire(id("com.bostrel.zarno"))), R"({"acquired":true})");
  EXPECT_EQ(must(platform::files::read(lock())),
            std::format("{}\n{}\n", ::getpid(), plugin.port()));
}

TEST_F(SingleInstance, ALiveHolderWithoutAListenerIsLeftAlone) {
  std::ofstream(lock()) << std::format("{}\n0\n", ::getppid());
  SingleInstancePlugin plugin;
  EXPECT_EQ(text(plugin.acquire(id("com.bostrel.zarno"))), R"({"acquired":false})");
  EXPECT_TRUE(std::filesystem::exists(lock()));
}

TEST_F(SingleInstance, BadLockFilesAndIdsAreRefusedAndKept) {
  SingleInstancePlugin plugin;
  for (const std::string& content :
       {std::string(65, '1'), std::string("1 2 3"), std::string("0 80"), std::string("-4 80"),
        std::string("4 65536")}) {
    std::ofstream(lock()) << content;
    EXPECT_EQ(plugin.acquire(id("com.bostrel.zarno")).error(),
              "Failed to read single-instance lock: invalid single-instance lock metadata: "
              "expected PID and activation port")
        << content;
    EXPECT_TRUE(std::filesystem::exists(lock()));
  }
  for (std::string bad : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_EQ(plugin.acquire(id(bad)).error(),
              "Invalid lock ID: must be a single safe path component");
  }
  EXPECT_EQ(plugin.acquire(json::Object{{"id", 4}}).error(), "Invalid arguments");
}

TEST_F(SingleInstance, AHolderWhosePortRefusesIsAForwardingError) {
  // A port that was bound and closed again refuses connections.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(probe);
  std::ofstream(lock()) << std::format("{}\n{}\n", ::getppid(), ntohs(address.sin_port));
  SingleInstancePlugin plugin;
  EXPECT_TRUE(plugin.acquire(id("com.bostrel.zarno"))
                  .error()
                  .starts_with("Failed to forward single-instance activation: "));
  EXPECT_TRUE(std::filesystem::exists(lock()));
}

TEST_F(SingleInstance, SilentAndOversizedConnectionsDoNotHoldUpTheNextActivation) {
  // The launch that waits behind them must still be known as the holder's own user when its turn
  // comes, however long after it sent its activation.
  EXPECT_TRUE(as_unprivileged_user(tmp.path(), [&] {
    SingleInstancePlugin first;
    initialise(first);
    EXPECT_TRUE(first.acquire(id("com.bostrel.zarno")));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(first.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto connect = [&] {
      int socket = ::socket(AF_INET, SOCK_STREAM, 0);
      EXPECT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      return socket;
    };
    // A valid payload, but past the size limit: it is refused unread to its end.
    int oversized = connect();
    const auto payload = write_activation({{std::string(activation_limit, 'u')}, {}});
    ::send(oversized, payload.data(), payload.size(), MSG_NOSIGNAL);
    ::close(oversized);
    int silent = connect();
    SingleInstancePlugin second([] { return std::vector<std::string>{"com.zarno:/x"}; });
    EXPECT_TRUE(second.acquire(id("com.bostrel.zarno")));
    EXPECT_EQ(wait_for_events(2), (std::vector<std::string>{
                                      "lifecycle:reopen {}",
                                      R"(lifecycle:open-url {"url":"com.zarno:/x"})",
                                  }));
    EXPECT_TRUE(first.release());
    ::close(silent);
    return !HasFailure();
  }));
}

TEST(ActivationPayload, OnlyListsOfStringsAreAccepted) {
  auto empty = parse_activation("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->urls.empty() && empty->files.empty());
  for (std::string_view bad : {R"({"urls":"a"})", R"({"urls":[1]})", "[]", "nope"}) {
    EXPECT_FALSE(parse_activation(bad)) << bad;
  }
  EXPECT_EQ(write_activation({{"a:b"}, {"f"}}), R"({"urls":["a:b"],"files":["f"]})");
}

}  // namespace
}  // namespace ravu::plugins::single_instance
