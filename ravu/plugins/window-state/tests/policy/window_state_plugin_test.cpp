/*
 * Drives the plug-in's hooks and command handlers by hand against a fake window and a store file
 * in a temporary configuration root, then compares the calls the window received and the bytes of
 * the file. The fixture's started() takes the place of application start-up: it initialises a
 * plug-in and hands back its lifecycle hooks. The store is read during initialisation, so a test
 * that needs stored state writes the file first, and one plug-in hands state to the next through
 * that file. The tests of flags and failure names call free functions and need no fixture.
 */
#include "ravu/plugins/window-state/src/window_state_plugin.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/tests/host/fixture.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"
#include "ravu/plugins/testing/support/registration.hpp"

namespace ravu::plugins::window_state {
namespace {

namespace async = platform::async;
using host::testing::FakeWindowHost;

// A configuration root of its own, and plug-ins initialised as at start-up.
struct WindowStatePolicy : ::testing::Test {
  // The order of these members matters: config and file use the path of root, and commands takes
  // tasks. Destruction runs backwards, so the runtime goes before the task threads it refers to.
  platform::TempDir root;
  ScopedEnv config{"XDG_CONFIG_HOME", root.path().c_str()};
  std::filesystem::path file = root / "com.zarno" / "window-state.json";
  async::Runtime tasks{{.name = "test", .threads = 1}};
  // The receiving end dies with this lambda, so nothing reads what the runtime delivers; the tests
  // use the runtime for its event emitter.
  std::unique_ptr<runtime::Runtime> commands = [this] {
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    return std::make_unique<runtime::Runtime>(runtime::RuntimeLimits{},
                                              runtime::DeliverySender(std::move(sender)), tasks);
  }();

  std::shared_ptr<plugin::WindowLifecycle> started(WindowStatePlugin& plugin) {
    plugin::InitContext context("com.zarno", commands->event_emitter());
    EXPECT_TRUE(plugin.initialize(context));
    auto lifecycles = std::move(context).into_window_lifecycles();
    EXPECT_EQ(lifecycles.size(), 1u);
    // at() throws on an empty list, so a plug-in that registered no hooks fails the test here
    // instead of reading past the end.
    return lifecycles.at(0);
  }
};

TEST(WindowStateRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  WindowStatePlugin plugin;
  must(testing::register_alone(plugin));
}

TEST(WindowStateFlags, ArgumentsGiveMaskedFlagsOrTheCommandsText) {
  const std::string_view invalid = "bad";
  struct Case {
    std::string_view arguments;
    std::expected<std::uint32_t, std::string> flags;
  };
  // Bits above the low six are dropped, but a number beyond 32 bits is refused before any masking:
  // 64 is bit 6 alone and gives 0, 4294967295 has every bit set and gives 63, and 4294967296 is an
  // error although its low six bits are 0 too.
  const Case cases[] = {
      {"null", 63},
      {"{}", 63},
      {R"({"flags":null})", 63},
      {R"({"flags":5})", 5},
      {R"({"flags":64})", 0},
      {R"({"flags":4294967295})", 63},
      {R"({"flags":4294967296})", std::unexpected("bad")},
      {R"({"flags":-1})", std::unexpected("bad")},
      {R"({"flags":1.5})", std::unexpected("bad")},
      {R"({"flags":"1"})", std::unexpected("bad")},
      {"[]", std::unexpected("bad")},
  };
  for (const auto& [arguments, flags] : cases) {
    EXPECT_EQ(command_flags(json::parse(arguments).value(), invalid), flags) << arguments;
  }
}

TEST_F(WindowStatePolicy, SizeAndMaximisedStateSurviveARestart) {
  {
    // The first plug-in lives in a scope of its own, so the second can know the window only from
    // the file.
    WindowStatePlugin plugin;
    auto hooks = started(plugin);
    // Nothing is stored for "main" yet, so its first show need not wait; after the restart the
    // same question gives true.
    EXPECT_FALSE(hooks->should_delay_initial_show("main"));
    auto host = std::make_shared<FakeWindowHost>();
    host->size = {{1100, 700}};
    host->where = {{40, 30}};
    host->visible = true;
    hooks->on_geometry("main", host);
    // Maximised, the window keeps its last normal size and position.
    host->maximized = true;
    host->size = {{1920, 1080}};
    hooks->on_geometry("main", host);
    // on_geometry changes memory only; the file first appears with save().
    EXPECT_FALSE(std::filesystem::exists(file));
    hooks->save();
  }
  // The text is compared byte for byte, so the order of the members counts as well. 1920 by 1080
  // is absent because it was reported while the window was maximised.
  EXPECT_EQ(must(platform::files::read(file)),
            R"({"main":{"width":1100,"height":700,"x":40,"y":30,"maximized":true,)"
            R"("visible":true,"decorated":true,"fullscreen":false}})");
  WindowStatePlugin plugin;
  auto hooks = started(plugin);
  EXPECT_TRUE(hooks->should_delay_initial_show("main"));
  auto host = std::make_shared<FakeWindowHost>();
  hooks->apply_initial("main", host, false);
  // The order is part of the check: the size comes first, the stored rectangle is tested with that
  // size before the position is set, maximising follows so that the normal geometry lies beneath
  // it, and showing comes last so that no intermediate step is seen.
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"set_decorations true", "set_size 1100 700",
                                      "intersects 40 30 1100 700", "set_position 40 30", "maximize",
                                      "set_fullscreen false", "show"}));
}

TEST_F(WindowStatePolicy, ACorruptStateFileOnlyLogs) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{not json";
  WindowStatePlugin plugin;
  // started() expects initialisation to succeed, so an unreadable store must count as an empty
  // one: no delayed show and no call on the window.
  auto hooks = started(plugin);
  EXPECT_FALSE(hooks->should_delay_initial_show("main"));
  auto host = std::make_shared<FakeWindowHost>();
  hooks->apply_initial("main", host, false);
  EXPECT_TRUE(host->calls.empty());
}

TEST_F(WindowStatePolicy, AWindowStoredHiddenStaysHiddenUnlessVisibilityIsLeftOut) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"main":{"width":500,"height":400,"x":0,"y":0,"maximized":false,)"
                         R"("visible":false,"decorated":true,"fullscreen":false}})";
  // 63 & ~8 is 55, which clears bit 3 alone. With the bit set, the stored "visible":false keeps
  // the window hidden; without it the stored value is ignored and the window is shown.
  for (auto [flags, shown] : {std::pair{63u, false}, std::pair{63u & ~8u, true}}) {
    WindowStatePlugin plugin({.flags = flags});
    auto hooks = started(plugin);
    auto host = std::make_shared<FakeWindowHost>();
    hooks->apply_initial("main", host, true);
    EXPECT_EQ(std::ranges::contains(host->calls, "show_when_ready 0"), shown) << flags;
  }
}

// A window that the application shows itself gets its size and place back, stored visible or not,
// and is not shown by it.
TEST_F(WindowStatePolicy, AWindowTheApplicationShowsComesBackInPlaceButUnshown) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file)
      << R"({"compose":{"width":640,"height":480,"x":300,"y":100,)"
         R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
  WindowStatePlugin plugin({.shown_by_application = {"compose"}});
  auto hooks = started(plugin);
  auto host = std::make_shared<FakeWindowHost>();
  hooks->apply_initial("compose", host, true);
  // The list ends without a show call although the store says visible. "maximized":false causes no
  // call either, while the fullscreen state is set even when it is false.
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"set_decorations true", "set_size 640 480",
                                      "intersects 300 100 640 480", "set_position 300 100",
                                      "set_fullscreen false"}));
}

TEST_F(WindowStatePolicy, CommandsNeedAnInitialisedPlugin) {
  WindowStatePlugin plugin;
  auto commands = plugin.async_commands();
  // Commands are picked by their place in async_commands(), so reordering that list breaks these
  // indexes. A result is written as JSON and an error is returned bare, which is why the file name
  // below carries quotes and the messages do not.
  auto answer = [&](std::size_t index, std::string_view arguments) {
    auto result = tasks.block_on((*commands.at(index).handler)(json::parse(arguments).value()));
    return result ? json::write(*result) : result.error();
  };
  EXPECT_EQ(answer(0, "{}"), "window-state:save requires an active app context");
  EXPECT_EQ(answer(1, R"({"label":"main"})"),
            "window-state:restore requires an active app context");
  // Arguments are checked before the context: without a label, even a plug-in that is not
  // initialised answers with the argument error.
  EXPECT_EQ(answer(1, "{}"), "Invalid arguments: expected { label: string; flags?: number }");
  EXPECT_EQ(answer(3, "null"), "window-state:filename requires an active app context");
  // The handlers were taken before this call and work after it, so they must look up the state
  // when they run, not when they are made.
  started(plugin);
  EXPECT_EQ(answer(3, "null"), R"("window-state.json")");
  EXPECT_EQ(answer(0, "{}"), "null");
  // Saving with no tracked window still writes an empty object, and creates the application's
  // directory, which this test never made.
  EXPECT_EQ(must(platform::files::read(file)), "{}");
}

TEST(WindowStateSaveFailure, KindsAreNamedByTheirError) {
  // These two errors are built from text alone, so their kinds hang on the wording of the message;
  // the ones below come from an errno value.
  EXPECT_EQ(save_failure_kind(Error("window-state namespace traverses its config root")),
            "PathTraversal");
  EXPECT_EQ(save_failure_kind(Error("required environment variable HOME is not set")),
            "HomeDirectoryUnavailable");
  EXPECT_EQ(save_failure_kind(platform::os_error(EACCES)), "AccessDenied");
  EXPECT_EQ(save_failure_kind(platform::os_error(ENOSPC)), "NoSpaceLeft");
  EXPECT_EQ(save_failure_kind(platform::os_error(EIO)), "InputOutput");
}

}  // namespace
}  // namespace ravu::plugins::window_state
