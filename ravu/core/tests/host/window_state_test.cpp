/*
 * Checks how window states are read, filtered, saved and applied. The file tests point the
 * configuration base at a temporary directory, and a newly built manager reads whatever file is
 * there, so a file has to be written before manager() is called. The restore and snapshot tests
 * use a fake window that logs the calls made to it, which lets them check the order of steps and
 * also which questions were asked. Two values of a state are compared as a whole, so fields left
 * out of an expectation must hold their defaults.
 */
#include "ravu/core/host/window_state.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/host/fixture.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::ElementsAre;

class WindowStateFile : public ::testing::Test {
 protected:
  // The order of these members matters: the environment variable and the file path are both made
  // from root, which must exist first and is destroyed last.
  TempDir root;
  ScopedEnv config{"XDG_CONFIG_HOME", root.path().c_str()};
  std::filesystem::path file = root.path() / "org.zarno.Test" / "window-state.json";

  // Overwrites the two path options so that they agree with `file`; a test sets only the others.
  // Each call builds a new manager, which is how a test rereads the file.
  WindowStateManager manager(WindowStateOptions options = {}) {
    options.namespace_path = "org.zarno.Test";
    options.file_name = "window-state.json";
    return WindowStateManager(std::move(options));
  }
  void write_file(std::string_view text) {
    // The temporary root starts without the namespace directory, so it is made before the file is
    // written.
    std::filesystem::create_directories(file.parent_path());
    must(files::write_atomic(file, text));
  }
};

TEST_F(WindowStateFile, AMissingFileGivesAnEmptyManagerAndNoEvent) {
  platform::LogCapture log;
  EXPECT_EQ(manager().to_json(), "{}");
  // Having no file yet is a normal start and is not logged, unlike the unreadable files below.
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(WindowStateFile, OneBadEntryRejectsTheWholeFile) {
  // The first text is not an object. The second has a usable "main" beside an entry that is not an
  // object, and "main" is lost with it.
  for (auto text : {"[]", R"({"main":{"width":5},"other":5})"}) {
    write_file(text);
    platform::LogCapture log;
    EXPECT_EQ(manager().to_json(), "{}") << text;
    EXPECT_THAT(log.messages(), ElementsAre("failed to load window state"));
  }
}

TEST_F(WindowStateFile, ValuesAreClampedAndDefaultsFillIn) {
  // Within an entry, bad values do not reject the file. Width -5 becomes 0, 600.9 loses its
  // fraction, and the x below the 32-bit range stops at its lowest value. In "b" the width stops
  // at 4294967295, while "tall" and "yes" are of the wrong type and leave the defaults. The
  // unknown key is ignored.
  write_file(R"({"a":{"width":-5,"height":600.9,"x":-3000000000.7,"y":12,"visible":"yes"},)"
             R"("b":{"width":10000000000,"height":"tall","maximized":true,"extra":1}})");
  auto states = manager();
  EXPECT_EQ(states.get("a"),
            (WindowState{.width = 0, .height = 600, .x = -2147483647 - 1, .y = 12}));
  EXPECT_EQ(states.get("b"), (WindowState{.width = 4294967295u, .maximized = true}));
}

TEST_F(WindowStateFile, SavesEveryStateInOrderAndTheSameBytesTwice) {
  auto states = manager();
  states.put("main", {.width = 800, .height = 600, .x = 10, .y = -20, .maximized = true});
  states.put("settings", {.width = 400, .height = 300});
  // A second put replaces the whole state instead of merging: x, y and maximized go back to their
  // defaults, as the text below shows.
  states.put("main", {.width = 900, .height = 700});
  must(states.save());
  auto first = must(files::read(file));
  EXPECT_EQ(first,
            R"({"main":{"width":900,"height":700,"x":0,"y":0,"maximized":false,"visible":true,)"
            R"("decorated":true,"fullscreen":false},"settings":{"width":400,"height":300,"x":0,)"
            R"("y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})");
  // Saving an unchanged state must give the same bytes and leave no temporary file beside the real
  // one.
  must(states.save());
  EXPECT_EQ(must(files::read(file)), first);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  // A new manager proves that the state comes back from the file and not from memory.
  EXPECT_EQ(manager().get("settings"), (WindowState{.width = 400, .height = 300}));
}

TEST_F(WindowStateFile, LabelsAreMappedAndFiltered) {
  // The label is mapped when the state is stored, so "compose" never appears as a key of its own.
  auto mapped = manager({.label_map = {{"compose", "main"}}});
  mapped.put("compose", {.width = 1, .height = 2});
  EXPECT_EQ(mapped.get("main"), (WindowState{.width = 1, .height = 2}));
  EXPECT_EQ(mapped.to_json().find("compose"), std::string::npos);

  // A label on both lists is denied.
  auto allowed = manager({.allowed_labels = {"main"}, .denied_labels = {"main"}});
  EXPECT_FALSE(allowed.should_track("main"));
  // An allow list shuts out labels that are not on it. Skipping the initial restore does not stop
  // tracking, so "main" is still followed.
  auto only_main = manager({.allowed_labels = {"main"}, .skip_initial_labels = {"main"}});
  EXPECT_FALSE(only_main.tracked_state("settings", state_all));
  EXPECT_TRUE(only_main.should_track("main"));
  EXPECT_FALSE(only_main.should_restore_initially("main"));
  // The flags asked for are cut down to the manager's own, and the extra bit 64 does not come
  // through: what is left of state_all is state_size.
  auto limited = manager({.flags = state_size | 64});
  EXPECT_EQ(limited.tracked_state("main", state_all)->second, state_size);
}

TEST(WindowStateRoot, ReadsTheConfigBaseAndRefusesBadNamespaces) {
  // An empty XDG_CONFIG_HOME counts as unset, so the base falls back to .config below HOME.
  ScopedEnv empty("XDG_CONFIG_HOME", "");
  ScopedEnv home("HOME", "/home/u");
  // Empty and "." segments are dropped. A ".." is refused even where it would stay inside the
  // root, and "./" is refused because nothing is left of it.
  EXPECT_EQ(must(config_root("a/./b//c")), "/home/u/.config/a/b/c");
  EXPECT_EQ(must_fail(config_root("a/../b")).text(),
            "window-state namespace traverses its config root");
  EXPECT_EQ(must_fail(config_root("/abs")).text(), "invalid window-state namespace");
  EXPECT_EQ(must_fail(config_root("./")).text(), "invalid window-state namespace");
  // A null value removes the variable for this scope. With both bases gone there is nowhere to put
  // the root, and that is an error.
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(must_fail(config_root("a")).text(), "required environment variable HOME is not set");
}

TEST(WindowStateRestore, AppliesInItsFixedOrderAndOnlyWhereADisplayShowsIt) {
  FakeWindowHost host;
  // A state of nothing but defaults is not applied: the answer is false and the window is not
  // touched or even asked.
  EXPECT_FALSE(WindowStateManager::restore(host, {}, state_all));
  EXPECT_TRUE(host.calls.empty());

  // The display check needs a size. This state has none, so the window is asked for its own 640 by
  // 480; the full restore below uses its saved 800 by 600 and does not ask.
  host.size = std::pair{640u, 480u};
  EXPECT_TRUE(WindowStateManager::restore(host, {.x = 100, .y = 50}, state_position));
  EXPECT_THAT(host.calls,
              ElementsAre("dimensions", "intersects 100 50 640 480", "set_position 100 50"));

  host.calls.clear();
  // Off every display, only set_position is left out. The other steps still run and the restore
  // counts as done.
  host.on_display = false;
  WindowState full{.width = 800, .height = 600, .x = 9, .y = 9, .maximized = true};
  EXPECT_TRUE(WindowStateManager::restore(host, full, state_all));
  EXPECT_THAT(host.calls,
              ElementsAre("set_decorations true", "set_size 800 600", "intersects 9 9 800 600",
                          "maximize", "set_fullscreen false", "show", "set_focus"));
}

TEST(WindowStateSnapshot, AMaximisedWindowKeepsItsNormalGeometry) {
  FakeWindowHost host;
  // A maximised window reports the size of the screen, here 1920 by 1080. Saving that would lose
  // the size to return to, so the geometry of the base state is kept and only the flag is taken
  // over.
  host.maximized = true;
  host.visible = true;
  host.where = std::pair{5, 6};
  host.size = std::pair{1920u, 1080u};
  WindowState base{.width = 800, .height = 600, .x = 1, .y = 2};
  auto state = WindowStateManager::snapshot(host, base, state_all);
  EXPECT_EQ(state, (WindowState{.width = 800, .height = 600, .x = 1, .y = 2, .maximized = true}));

  host.maximized = false;
  host.calls.clear();
  // Even without flags the window is asked whether it is minimised or maximised, but nothing is
  // taken from it.
  EXPECT_EQ(WindowStateManager::snapshot(host, base, 0), base);
  EXPECT_THAT(host.calls, ElementsAre("is_minimized", "is_maximized"));
  EXPECT_EQ(WindowStateManager::snapshot(host, base, state_size | state_position),
            (WindowState{.width = 1920, .height = 1080, .x = 5, .y = 6}));
}

}  // namespace
}  // namespace ravu::host::testing
