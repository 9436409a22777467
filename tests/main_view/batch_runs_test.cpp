#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/engine/window_ops.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/shell/notice.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using namespace std::chrono_literals;
using testing::got;
using testing::WindowTest;

// The main window over the demo inbox, its list loaded, acting through the real engine.
class BatchRunsTest : public WindowTest {
 protected:
  MainView& open_inbox() {
    auto& view = open(local_parts());
    app_->workflow.set(
        got(run(view.client().request<model::WorkflowResponse>("/workflow", client::Method::get))));
    run(view.load(std::nullopt));
    return view;
  }

  std::vector<Target> rows(MainView& view) {
    auto state = view.state();
    return shown(*state, 0)->targets;
  }

  std::uint64_t open_windows() { return *app_->undo_count().borrow(); }

  bool trashed(MainView& view, const std::string& id) {
    const auto message = got(run(view.client().message(id)));
    return std::ranges::contains(message.tags, "role:trash");
  }
};

TEST_F(BatchRunsTest, AnUndoneTrashPutsTheRowBackUnderTheCursorAndSendsNothing) {
  auto& view = open_inbox();
  const auto listed = rows(view);
  ASSERT_GE(listed.size(), 2u);
  const auto& row = listed[0];
  view.state()->aimed = row.id;

  view.trash_row(row);
  EXPECT_TRUE(view.state()->hidden.contains(row.id));
  EXPECT_EQ(view.state()->aimed, listed[1].id);
  EXPECT_EQ(notices().get().text, "Moved to Trash");
  EXPECT_TRUE(notices().get().undo);
  EXPECT_EQ(open_windows(), 1u);

  view.undo();
  until([&] { return open_windows() == 0; });
  EXPECT_FALSE(view.state()->hidden.contains(row.id));
  EXPECT_EQ(view.state()->aimed, row.id);
  EXPECT_FALSE(notices().get().undo);
  EXPECT_FALSE(trashed(view, row.id));
}

// With the reader beside the list, an undo made after moving to another list brings the row back
// to the list it left, but the reader and the cursor stay on the rows of the list shown, which the
// keys act on; back in the first list, the row is there again.
TEST_F(BatchRunsTest, AnUndoOverAnotherListLeavesTheReaderOnThatList) {
  auto& view = open_inbox();
  const auto listed = rows(view);
  ASSERT_GE(listed.size(), 2u);
  const auto row = listed[0];
  {
    auto state = view.state();
    set_split(*state, true);
    state->aimed = row.id;
    state->reading = row.id;
  }
  view.render();
  ASSERT_EQ(reading_id(*view.state()), row.id);

  view.trash_row(row);
  view.pick("reading");
  until([&] { return !rows(view).empty(); });
  ASSERT_FALSE(view.state()->hidden.empty());
  view.undo();
  until([&] { return open_windows() == 0; });
  {
    auto state = view.state();
    const auto shown_now = shown(*state, 0);
    EXPECT_FALSE(state->hidden.contains(row.id));
    EXPECT_EQ(shown_now->target(row.id), nullptr);
    const auto read = reading_id(*state);
    EXPECT_TRUE(!read || shown_now->target(*read)) << *read << " is read beside the Reading list";
    EXPECT_TRUE(!state->aimed || shown_now->target(*state->aimed)) << *state->aimed;
  }
  EXPECT_FALSE(trashed(view, row.id));
  view.pick("inbox");
  until([&] { return !rows(view).empty(); });
  EXPECT_TRUE(std::ranges::contains(rows(view), row));
}

// A change that takes the open page's row away moves the page to the next row; when that row is
// unread, it is not marked seen while the change can be undone. An undo takes the page back and
// leaves the row unread, in the list and on the service; a change that goes ahead marks it seen.
TEST_F(BatchRunsTest, ThePageSteppedOntoByAChangeIsReadOnlyOnceTheChangeStands) {
  auto& view = open_inbox();
  // A member's reading marks mail seen; a viewer's never does.
  app_->selected.set(
      server::api::MemberOf{.id = "w1", .name = "Work", .role = server::api::Role::user});
  const auto on_service = [&](const std::string& id) -> std::optional<bool> {
    for (const auto& row : got(run(view.client().view_in("inbox", "", std::nullopt, {})))) {
      if (row.message_id == id) return row.unread;
    }
    return std::nullopt;
  };
  const auto listed = rows(view);
  // A read row, and an unread one below it; the row above it is left to be taken away.
  std::size_t at = 0;
  {
    auto state = view.state();
    const auto shown_now = shown(*state, 0);
    while (at + 2 < listed.size() && !(shown_now->unread(listed[at + 2].id) == true)) ++at;
  }
  ASSERT_LT(at + 2, listed.size()) << "no unread row with two rows above it";
  const auto first = listed[at + 1];
  const auto next = listed[at + 2];
  const auto open_page = [&] {
    {
      auto state = view.state();
      state->aimed = first.id;
      state->page = first.id;
    }
    view.render();
    until([&] { return on_service(first.id) == false; });
  };
  ASSERT_NO_FATAL_FAILURE(open_page());

  view.trash_row(first);
  EXPECT_EQ(view.state()->page, next.id);
  settle();
  EXPECT_EQ(shown(*view.state(), 0)->unread(next.id), true);
  view.undo();
  until([&] { return open_windows() == 0; });
  EXPECT_EQ(view.state()->page, first.id);
  EXPECT_EQ(shown(*view.state(), 0)->unread(next.id), true);
  EXPECT_EQ(on_service(next.id), true);

  // The window keeps a sleeper of its own on the clock: the change's wait is the one added.
  const auto asleep = clock_->sleepers();
  view.trash_row(first);
  until([&] { return clock_->sleepers() > asleep; });
  EXPECT_EQ(on_service(next.id), true);
  clock_->advance(8s);
  until([&] { return open_windows() == 0; });
  until([&] { return on_service(next.id) == false; });
  EXPECT_EQ(view.state()->page, next.id);
}

TEST_F(BatchRunsTest, ADeferredChangeWaitsItsEightSecondsOrGoesAheadWhenPutDown) {
  auto& view = open_inbox();
  const auto listed = rows(view);
  ASSERT_GE(listed.size(), 2u);

  const auto asleep = clock_->sleepers();
  view.trash_row(listed[0]);
  until([&] { return clock_->sleepers() > asleep; });
  clock_->advance(7s);
  settle();
  EXPECT_FALSE(trashed(view, listed[0].id));
  clock_->advance(1s);
  until([&] { return open_windows() == 0; });
  EXPECT_TRUE(trashed(view, listed[0].id));
  EXPECT_EQ(notices().get().undo, std::nullopt);

  // Quitting puts every open window down: the change is made without waiting.
  view.trash_row(listed[1]);
  EXPECT_EQ(open_windows(), 1u);
  app_->put_down();
  until([&] { return open_windows() == 0; });
  EXPECT_TRUE(trashed(view, listed[1].id));
}

TEST_F(BatchRunsTest, ABulkRunIsOneBatchAndNamesItsFailure) {
  auto& view = open_inbox();
  auto targets = rows(view);
  ASSERT_GE(targets.size(), 2u);
  targets.resize(2);
  targets.push_back(Target{.id = "no-such-message"});

  view.bulk(targets, "Trashed", Verb{verbs::Trash{}});
  EXPECT_TRUE(view.state()->hidden.contains(targets[0].id));
  EXPECT_EQ(open_windows(), 0u);  // a bulk run cannot be undone
  until([&] { return notices().get().text.starts_with("Trashed"); });
  EXPECT_TRUE(notices().get().text.starts_with("Trashed 2 of 3 — no-such-message: "))
      << notices().get().text;
  EXPECT_EQ(notices().get().glyph, NoticeGlyph::error);
  EXPECT_TRUE(trashed(view, targets[0].id));
  EXPECT_TRUE(trashed(view, targets[1].id));
  EXPECT_FALSE(notices().get().undo);

  // Nor can a verdict: it is carried out at once.
  const auto row = rows(view).front();
  ASSERT_TRUE(row.sender);
  view.verdict(row, Verb{verbs::Screen{"out"}});
  EXPECT_EQ(open_windows(), 0u);
  EXPECT_FALSE(notices().get().undo);
  until([&] { return app_->actions_in_flight.get() == 0; });
}

TEST_F(BatchRunsTest, RowsOfAFrozenSelectionThatFailedComeBackMarked) {
  auto& view = open_inbox();
  auto targets = rows(view);
  ASSERT_GE(targets.size(), 3u);
  targets.resize(3);
  {
    auto state = view.state();
    for (const auto& target : targets) state->marked.push_back(target.id);
    state->frozen = Frozen{.targets = targets, .stamp = 7};
    state->selecting = true;
  }
  // Every row leaves the view at once, and the server knows no such view.
  view.bulk(targets, "Moved to Nowhere:", Verb{verbs::Move{"nowhere"}});
  EXPECT_TRUE(view.state()->marked.empty());
  EXPECT_TRUE(view.state()->hidden.contains(targets[1].id));
  until([&] { return notices().get().text.starts_with("Moved to Nowhere: 0 of 3 — "); });
  EXPECT_EQ(notices().get().glyph, NoticeGlyph::error);
  auto state = view.state();
  EXPECT_EQ(state->marked, (std::vector{targets[0].id, targets[1].id, targets[2].id}));
  EXPECT_EQ(state->frozen, (Frozen{.targets = targets, .stamp = 7}));
  EXPECT_TRUE(state->selecting);
  EXPECT_FALSE(state->hidden.contains(targets[1].id));
}

TEST_F(BatchRunsTest, InTheTrashAskingToDeleteForGoodWaitsUntilItIsOffered) {
  auto& view = open_inbox();
  app_->workflow.with([](std::optional<model::WorkflowResponse>& flow) {
    flow->operations.push_back(model::Operation::delete_);
  });
  const auto row = rows(view).front();
  view.state()->query = "tag:role:trash";
  view.trash_row(row);
  view.batch_trash({row});
  EXPECT_FALSE(view.state()->purge);
  EXPECT_EQ(open_windows(), 0u);

  app_->mirror_progress.set(std::optional(
      server::bucket::mirror::MirrorProgress{.metadata_complete = true, .caught_up = true}));
  app_->sync_status.with([](app::SyncStatus& status) { status.reachable = true; });
  view.trash_row(row);
  ASSERT_TRUE(view.state()->purge);
  EXPECT_FALSE(view.state()->purge->batch);
  EXPECT_EQ(open_windows(), 0u);
}

TEST_F(BatchRunsTest, DeletingTheComposedDraftTakesItOutOfTheComposerAndAnUndoPutsItBack) {
  auto& view = open_inbox();
  std::vector<std::string> created;
  app::set_window_ops({.create = [&](ravu::config::WindowConfig entry) -> Result<void> {
                         created.push_back(entry.label);
                         return {};
                       },
                       .show = [](std::string_view) -> Result<void> { return {}; },
                       .focus = [](std::string_view) -> Result<void> { return {}; },
                       .close = [](std::string_view) -> Result<void> { return {}; }});
  compose::Message draft;
  draft.id = "d1";
  draft.subject = "Half written";
  app_->compose_message.set(draft);

  view.delete_draft("d1", false);
  EXPECT_EQ(notices().get().text, "Draft deleted");
  EXPECT_FALSE(app_->compose_message.get());

  view.undo();
  until([&] { return open_windows() == 0; });
  EXPECT_EQ(app_->compose_message.get(), draft);
  EXPECT_EQ(created, std::vector<std::string>{"compose"});

  // Carried out, the draft stays gone.
  view.delete_draft("d1", false);
  app_->put_down();
  until([&] { return open_windows() == 0; });
  EXPECT_FALSE(app_->compose_message.get());
  EXPECT_EQ(created.size(), 1u);
}

// A key that has nothing to do says so, and neither claims it acted nor opens an undo window.
TEST_F(BatchRunsTest, KeysWithNothingToDoSayWhyInsteadOfActing) {
  auto& view = open_inbox();
  ASSERT_FALSE(rows(view).empty());
  view.state()->aimed = rows(view).front().id;
  view.verdict_key("u");
  EXPECT_EQ(notices().get().text, "Only a declined sender goes back to Requests");
  EXPECT_FALSE(notices().get().undo);

  view.run_query("state:later -tag:role:trash -tag:role:junk");
  run(view.load(std::nullopt));
  const auto later = rows(view);
  ASSERT_FALSE(later.empty());
  ASSERT_TRUE(later.front().has_state);
  view.state()->aimed = later.front().id;
  view.state_key_now("l", false);
  EXPECT_EQ(notices().get().text, "Already in Later");
  EXPECT_FALSE(notices().get().undo);
  EXPECT_EQ(open_windows(), 0u);

  view.state()->marked = {later.front().id};
  view.state_key_now("l", false);
  EXPECT_EQ(open_windows(), 0u) << "marked rows all in Later are left as they are";
}

}  // namespace
}  // namespace zarno::main_view
