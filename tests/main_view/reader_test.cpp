#include <string>

#include <gtest/gtest.h>

#include "src/main_view/reader/thread.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::got;
using testing::WindowTest;

// The reader of the main window over the demo inbox, reading through the real engine.
class ReaderTest : public WindowTest {
 protected:
  MainView& open_thread() {
    auto& view = open(local_parts());
    run(view.load(std::nullopt));
    auto state = view.state();
    const auto rows = shown(*state, 0)->targets;
    EXPECT_FALSE(rows.empty());
    id_ = rows.front().id;
    state->page = id_;
    return view;
  }

  json::Value shown_input(ravu::ui::InputSlot slot) { return handle_->input(slot.index); }

  server::api::ThreadResponse stored(MainView& view) { return got(run(view.client().thread(id_))); }

  std::string id_;
};

TEST_F(ReaderTest, LoadsTheOpenedThreadAndDrawsIt) {
  auto& view = open_thread();
  run(view.read_thread());
  settle();
  {
    auto state = view.state();
    ASSERT_TRUE(state->reader.thread);
    EXPECT_EQ(state->reader.thread->id, id_);
    EXPECT_TRUE(state->reader.detail);
  }
  EXPECT_EQ(shown_input(input::reader), json::Value("thread"));
  EXPECT_EQ(shown_input(input::thread_title),
            json::Value(reader::title(view.state()->reader.thread->response)));
  EXPECT_FALSE(view.handle().list(input::messages.index).empty());
}

TEST_F(ReaderTest, InTheTrashTheTrashButtonWaitsUntilDeletingForGoodIsOffered) {
  auto& view = open_thread();
  model::WorkflowResponse workflow;
  workflow.operations = {model::Operation::delete_};
  app_->workflow.set(workflow);
  run(view.read_thread());
  EXPECT_EQ(shown_input(input::can_delete), json::Value(true));

  view.state()->query = "tag:role:trash";
  view.render_reader();
  EXPECT_EQ(shown_input(input::can_delete), json::Value(false));

  // Deleting for good is offered once the copy has caught up with a reachable service.
  app_->mirror_progress.set(std::optional(
      server::bucket::mirror::MirrorProgress{.metadata_complete = true, .caught_up = true}));
  app_->sync_status.with([](app::SyncStatus& status) { status.reachable = true; });
  view.render_reader();
  EXPECT_EQ(shown_input(input::can_delete), json::Value(true));
}

TEST_F(ReaderTest, ANoteAndANameAreKept) {
  auto& view = open_thread();
  app_->selected.set(
      server::api::MemberOf{.id = "w1", .name = "Work", .role = server::api::Role::user});
  ASSERT_TRUE(app_->can_write());
  run(view.read_thread());
  view.note_changed("  call back on Monday ");
  EXPECT_EQ(shown_input(input::note_dirty), json::Value(true));
  view.save_note();
  until([&] { return stored(view).note == "  call back on Monday "; });
  until([&] { return !reader::note_dirty(view.state()->reader); });

  view.begin_rename();
  EXPECT_TRUE(view.state()->renaming);
  view.thread_name_changed("  Monday call  ");
  view.commit_rename();
  view.commit_rename();  // the focus leaving after the submit sends nothing more
  EXPECT_FALSE(view.state()->renaming);
  until([&] { return stored(view).name == "Monday call"; });
}

// Escape never saves a name: unchanged it ends renaming, changed it asks, and while it asks the
// field losing the keyboard to the question sends nothing. Keep editing gives the name back as
// typed; Discard ends renaming with the old title.
TEST_F(ReaderTest, EscapeInTheNameFieldAsksOverAChangedNameAndSendsNothing) {
  auto& view = open_thread();
  app_->selected.set(
      server::api::MemberOf{.id = "w1", .name = "Work", .role = server::api::Role::user});
  run(view.read_thread());
  const auto title = shown_input(input::thread_title);
  view.begin_rename();
  view.escape();
  EXPECT_FALSE(view.state()->renaming);
  EXPECT_EQ(shown_input(input::rename_discard_open), json::Value(false));

  view.begin_rename();
  view.thread_name_changed("Monday call");
  view.escape();
  EXPECT_EQ(shown_input(input::rename_discard_open), json::Value(true));
  view.commit_rename();
  EXPECT_TRUE(view.state()->renaming);
  view.keep_renaming();
  EXPECT_EQ(shown_input(input::rename_discard_open), json::Value(false));
  EXPECT_EQ(view.state()->reader.name, "Monday call");
  view.escape();
  view.discard_rename();
  EXPECT_FALSE(view.state()->renaming);
  EXPECT_EQ(shown_input(input::rename_discard_open), json::Value(false));
  EXPECT_EQ(shown_input(input::thread_title), title);
  // A note saved after it comes back from the same service: the name was never sent.
  view.note_changed("kept");
  view.save_note();
  until([&] { return stored(view).note == "kept"; });
  EXPECT_FALSE(stored(view).name);
}

}  // namespace
}  // namespace zarno::main_view
