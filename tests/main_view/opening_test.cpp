/*
 * Opens the window over a workspace copy that an earlier run left on disk and checks what it shows
 * before a server has answered. The file `workspace` names the last used copy, and `start-space`
 * beside its database names the space to open in. The cached opening sets the App's workflow along
 * with the view and the loaded rows, or leaves the defaults alone. A test that wants a copy leaves
 * it before opening the window.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "src/main_view/list/list_keys.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::WindowTest;

class OpeningTest : public WindowTest {
 protected:
  // Leaves a copy of workspace "w1" as the last used one, mirrored as far as `complete` says.
  void leave_copy(std::string_view start_space, bool complete) {
    const auto copy = dir_ / "workspaces" / "w1" / "zarno.db";
    seed(copy);
    auto bucket = must(server::Bucket::open(copy.string(), engine::kBucketKey));
    // Null for `?1` marks the mirroring as finished, and `messages` leaves it part way. This one
    // value decides whether the copy is painted.
    must(bucket.connection().run(
        "INSERT INTO mirror_state VALUES (1, 'b', 'e', ?1, NULL, 0, '{\"messages\": 147}', 1)",
        complete ? std::optional<std::string>() : std::optional<std::string>("messages")));
    write(dir_ / "workspace", "w1");
    write(dir_ / "workspaces" / "w1" / "start-space", start_space);
  }

  // The stream makes no folders, so the target's folder must exist already. The temporary closes
  // at the end of the statement, which puts the text on disk before a window reads it.
  static void write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path) << text;
  }

  app::App::Parts copy_parts() const {
    return {.session = local().session, .copies = local().copies};
  }
};

TEST_F(OpeningTest, PaintsTheFirstThreadsOfMainWhenTheStartSpaceShowsNoView) {
  leave_copy("nowhere", true);
  auto& view = open(copy_parts());
  view.paint_cached_opening();

  auto workflow = app_->workflow.get();
  ASSERT_TRUE(workflow) << "the cached workflow is the App's until the server answers";
  // The start space `nowhere` matches no view, so the first one listed is expected, and the checks
  // below hold only if that one lies in `main`.
  const auto& first = workflow->views.front();
  ASSERT_EQ(first.space, "main");

  auto state = view.state();
  EXPECT_EQ(state->view, first.name);
  EXPECT_EQ(state->space, "main");
  EXPECT_EQ(state->opening, "w1");
  ASSERT_TRUE(state->loaded);
  // The rows are marked with the place they were read for, which has to be the view just chosen.
  EXPECT_EQ(state->loaded->at, stream::at(first.name, "", ""));
  EXPECT_EQ(state->loaded->to, stream::to(first.name, ""));
  const auto& rows = std::get<MessageRows>(state->loaded->rows);
  EXPECT_FALSE(rows.empty());
  EXPECT_LE(rows.size(), 40u);
}

TEST_F(OpeningTest, TheFirstScreenCountsTheChangesLeftWaitingByAnEarlierRun) {
  leave_copy("main", true);
  {
    // This bucket is gone at the end of the block, before the window opens the same file.
    auto copy = must(server::Bucket::open((dir_ / "workspaces" / "w1" / "zarno.db").string(),
                                          engine::kBucketKey));
    must(copy.enqueue_action("thread:t1", {server::action::intent::Note{"mine", "0"}}));
  }
  auto& view = open(copy_parts());
  view.paint_cached_opening();
  EXPECT_EQ(view.status_sources().queued_changes, 1u)
      << "told while offline, before the service has been heard from";
}

TEST_F(OpeningTest, OpeningPaintsFromTheCopyAndStartsTheWindowsWork) {
  leave_copy("main", true);
  // With `true` the opening itself paints, so this test does not call `paint_cached_opening`.
  auto& view = open(copy_parts(), true);
  EXPECT_EQ(app_->main_view().get(), &view);
  {
    auto state = view.state();
    EXPECT_EQ(state->opening, "w1");
    EXPECT_TRUE(state->loaded) << "painted before any answer";
  }
  settle_until([&] { return std::ranges::contains(command_names(), "single-instance:acquire"); });
  for (const auto& [command, arguments] : commands_->sent()) {
    if (command == "single-instance:acquire") {
      EXPECT_EQ(json::write(arguments), R"({"id":"com.bostrel.zarno"})");
    }
  }
  // The loop above also passes when no such command was sent, so its presence is checked
  // separately.
  EXPECT_TRUE(std::ranges::contains(command_names(), "single-instance:acquire"));
  EXPECT_FALSE(std::ranges::contains(command_names(), "http:get"))
      << "not packaged: no update check";
}

TEST_F(OpeningTest, ACopyNotYetMirroredPaintsNothing) {
  leave_copy("main", false);
  auto& view = open(copy_parts());
  view.paint_cached_opening();
  EXPECT_FALSE(app_->workflow.get());
  auto state = view.state();
  EXPECT_EQ(state->view, "inbox");
  EXPECT_FALSE(state->loaded);
  EXPECT_FALSE(state->opening);
}

TEST_F(OpeningTest, WithoutALastUsedWorkspaceTheDefaultsStay) {
  auto& view = open(copy_parts());
  view.paint_cached_opening();
  EXPECT_FALSE(view.state()->loaded);
  EXPECT_FALSE(app_->workflow.get());
}

}  // namespace
}  // namespace zarno::main_view
