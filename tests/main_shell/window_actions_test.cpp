#include <algorithm>
#include <cstdlib>
#include <format>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "server/src/api/replica_records.hpp"
#include "src/main_view/list/shown.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::got;
using testing::WindowTest;

// The window's own actions on its arrangement, its account and the list it shows, over the real
// engine's local workspace.
class ShellActions : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }

  // The Inbox on screen as a long list of rows r0, r1 …, the search field open over it, the cursor
  // on `aimed` when given; the rows.
  std::vector<model::ViewMessage> long_inbox(MainView& view, std::size_t count,
                                             std::optional<std::string> aimed = std::nullopt) {
    view.app()->workflow.set(
        got(run(view.client().request<model::WorkflowResponse>("/workflow", client::Method::get))));
    std::vector<model::ViewMessage> rows(count);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].message_id = std::format("r{}", i);
    auto state = view.state();
    state->loaded = stream::Loaded{.rows = MessageRows(rows), .at = stream::at(*state)};
    state->aimed = std::move(aimed);
    state->filter_open = true;
    return rows;
  }
};

TEST_F(ShellActions, TheSplitIsKeptWithinItsBoundsAndSaved) {
  auto& view = open(local_parts());
  for (auto [asked, kept] : {std::pair{0.1, 0.22}, {0.9, 0.6}, {0.4, 0.4}}) {
    view.split_resized(asked);
    EXPECT_DOUBLE_EQ(app_->prefs.get().split_fraction, kept);
    EXPECT_DOUBLE_EQ(must(store::load(time::Clock::h24)).split_fraction, kept);
  }
}

TEST_F(ShellActions, TheRailTogglesBackAndTheHelpStaysOpenWhenAskedTwice) {
  auto& view = open(local_parts());
  const bool rail = view.state()->rail_open;
  view.toggle_rail();
  view.toggle_rail();
  EXPECT_EQ(view.state()->rail_open, rail);
  view.show_help(true);
  view.show_help(true);
  EXPECT_TRUE(view.state()->help_open);
  view.window_sized("w1100");
  EXPECT_EQ(view.state()->size_class, "w1100");
}

TEST_F(ShellActions, AnEndedSessionResetsTheWindowButKeepsItsSizeAndMovesTheListOn) {
  auto& view = open(local_parts());
  {
    auto state = view.state();
    state->size_class = "w800";
    state->view = "later";
    state->query = "from:ada";
    state->generation = 4;
  }
  view.signed_out();
  view.signed_out();
  auto state = view.state();
  EXPECT_EQ(state->size_class, "w800");
  EXPECT_EQ(state->view, "inbox");
  EXPECT_EQ(state->query, "");
  EXPECT_EQ(state->generation, 6u);
}

TEST_F(ShellActions, AViewerCannotOpenTheDraftsAndAQueryKeepsTheView) {
  auto& view = open(local_parts());
  {
    auto state = view.state();
    state->view = "later";
    state->file_kind = "image";
    state->page = "m1";
  }
  view.run_query("is:draft");
  EXPECT_EQ(view.state()->query, "");

  view.run_query("from:ada");
  auto state = view.state();
  EXPECT_EQ(state->view, "later");
  EXPECT_EQ(state->query, "from:ada");
  EXPECT_EQ(state->file_kind, "all");
  EXPECT_EQ(state->page, std::nullopt);
}

TEST_F(ShellActions, NarrowingKeepsTheOpenPageAndClosingTheFilterRestoresTheSavedQuery) {
  auto& view = open(local_parts());
  {
    auto state = view.state();
    state->page = "m1";
    state->filter_open = true;
    state->saved_query = "";
  }
  view.narrow("tag:dir:sent", "ada");
  EXPECT_EQ(view.state()->page, "m1");
  EXPECT_EQ(view.state()->within, "ada");
  view.close_filter();
  auto state = view.state();
  EXPECT_FALSE(state->filter_open);
  EXPECT_EQ(state->query, "");
  EXPECT_EQ(state->within, "");
}

// A long list comes back from a search whole and at once, the cursor on its row, every row in
// order, a row changed before it is drawn kept as it is now.
TEST_F(ShellActions, LeavingASearchOverALongListShowsItWholeAtOnce) {
  auto& view = open(local_parts());
  const auto rows = long_inbox(view, 1000, "r700");
  // Read at the copy's revision as it stands, so that neither a read of the list after the rows
  // put back nor a change notice that names that revision lands the service's own rows while
  // they are looked at.
  {
    const auto copy = got(run(view.client().request<server::api::ReplicaStateResponse>(
        "/replica/state", client::Method::get)));
    auto state = view.state();
    state->refreshed_at = std::pair(copy.epoch, copy.revision);
    state->loaded->read_at = state->refreshed_at;
  }
  // A search of all mail, whose results come as a person sees them before leaving them, then
  // back. Left at once, the search's load would begin only after it and read the Inbox itself.
  view.narrow("lane", "");
  run([&]() -> async::Task<void> {
    for (;;) {
      {
        auto state = view.state();
        if (state->loaded && state->loaded->at == stream::at(*state)) break;
      }
      co_await async::yield_now();
    }
  }());
  view.close_filter();
  // Back at the Inbox, whose tile says which list it is, the list has no heading of its own that
  // would leave later and move the rows under the cursor.
  EXPECT_EQ(handle_->input(input::place_title_shown.index), json::Value(false));
  {
    auto state = view.state();
    auto& first = std::get<MessageRows>(state->loaded->rows);
    ASSERT_EQ(first.size(), rows.size());
    EXPECT_EQ(first[700].message_id, "r700");
    EXPECT_EQ(state->aimed, "r700");
    auto pinned = first[3];
    pinned.pinned = true;
    first.replace(3, std::move(pinned));
  }
  // The window's tasks run until the list is drawn; it is looked at then, before the read of the
  // list that follows can land the service's own rows.
  MessageRows whole;
  std::optional<std::string> aimed;
  std::vector<json::Value> drawn;
  run([&]() -> async::Task<void> {
    for (;;) {
      {
        auto state = view.state();
        if (!state->carried) {
          whole = std::get<MessageRows>(state->loaded->rows);
          aimed = state->aimed;
          drawn = handle_->list(input::mail_rows.index);
          break;
        }
      }
      co_await async::yield_now();
    }
  }());
  ASSERT_EQ(whole.size(), rows.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i].message_id, rows[i].message_id);
  EXPECT_TRUE(whole[3].pinned);
  EXPECT_EQ(aimed, "r700");
  // The window's list holds every row once, in order, the changed one as it is now.
  ASSERT_EQ(drawn.size(), rows.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].at("id"), json::Value(rows[i].message_id)) << i;
  }
  EXPECT_EQ(drawn[3].at("pinned"), json::Value(true));
}

// Once the rest of a list put back is drawn, the list is read again only when the copy may have
// changed while it was put aside. Read at the revision its rows were read at, the rows put back
// stay the list and no load starts; read anew during the next search, the service's own rows
// come.
TEST_F(ShellActions, TheListPutBackIsReadAgainOnlyWhenTheCopyChangedMeanwhile) {
  auto& view = open(local_parts());
  const auto rows = long_inbox(view, 3000);
  const auto first = [](MainState& state) {
    return std::get<MessageRows>(state.loaded->rows)[0].message_id;
  };
  {
    auto state = view.state();
    state->refreshed_at = std::pair("e1", "7");
    state->loaded->read_at = state->refreshed_at;
  }
  const auto searched = [&] {
    auto state = view.state();
    return state->loaded->at == stream::at(*state) && !state->loaded->partial;
  };
  view.narrow("lane", "");
  until(searched);
  view.close_filter();
  const auto put_back = view.state()->generation;
  until([&] {
    auto state = view.state();
    return !state->carried && state->loaded->generation == state->generation;
  });
  settle();
  {
    auto state = view.state();
    EXPECT_EQ(state->generation, put_back);
    EXPECT_EQ(std::get<MessageRows>(state->loaded->rows).size(), rows.size());
    EXPECT_EQ(first(*state), "r0");
  }

  view.state()->filter_open = true;
  view.narrow("lane", "");
  until(searched);
  view.state()->refreshed_at = std::pair("e1", "8");
  view.close_filter();
  until([&] { return first(*view.state()) != "r0"; });
}

// Another list picked right after a long one came back from a search takes none of it: nothing
// of the old list is still to come, and nothing of it is drawn for the list now chosen.
TEST_F(ShellActions, AListPickedRightAfterALongOneCameBackTakesNoneOfIt) {
  auto& view = open(local_parts());
  const auto rows = long_inbox(view, 5000);
  view.narrow("lane", "");
  view.close_filter();
  const auto left = stream::at(*view.state());
  const auto first = std::get<MessageRows>(view.state()->loaded->rows).size();
  ASSERT_EQ(first, rows.size());
  view.pick("later");
  // Nothing of the old list is left to come, whenever the new list's own rows land.
  EXPECT_FALSE(view.state()->carried);
  std::size_t most = 0;
  run([&]() -> async::Task<void> {
    for (int step = 0; step < 20; ++step) {
      {
        auto state = view.state();
        if (state->loaded && state->loaded->at == left) {
          most = std::max(most, std::get<MessageRows>(state->loaded->rows).size());
        }
      }
      co_await async::yield_now();
    }
  }());
  EXPECT_LE(most, first);
}

// Unread first, a row read here keeps its place only while the list stays shown: coming back
// to the list, or picking the sort again, puts it with the other read rows.
TEST_F(ShellActions, ARowReadHereGoesBelowTheUnreadOnceTheListOrTheSortIsPickedAgain) {
  auto& view = open(local_parts());
  std::vector<model::ViewMessage> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].message_id = std::format("r{}", i);
    rows[i].date = 30 - static_cast<std::int64_t>(i);
    rows[i].unread = i != 0;
  }
  const auto order = [&] {
    auto state = view.state();
    state->loaded = stream::Loaded{.rows = MessageRows(rows), .at = stream::at(*state)};
    std::vector<std::string> ids;
    for (const auto& target : shown(*state, unix_now())->targets) ids.push_back(target.id);
    return ids;
  };
  const auto read_first = [&] {
    auto state = view.state();
    state->read_here = {stream::at(*state), {"r0"}};
  };
  view.sort_selected("unread");
  for (const auto& again :
       std::vector<std::function<void()>>{[&] {
                                            view.pick("later");
                                            view.pick("records");
                                          },
                                          [&] { view.sort_selected("unread"); }}) {
    view.pick("records");
    read_first();
    EXPECT_EQ(order(), (std::vector<std::string>{"r0", "r1", "r2"}));
    again();
    EXPECT_EQ(order(), (std::vector<std::string>{"r1", "r2", "r0"}));
  }
}

// Marking rows with the search closed shows the batch bar alone: no scope of a search without
// its field, whose list scope would have no name yet. The search brings its scopes, named.
TEST_F(ShellActions, TheSearchScopesShowWithTheSearchNotWithTheMarks) {
  auto& view = open(local_parts());
  app_->workflow.set(
      got(run(view.client().request<model::WorkflowResponse>("/workflow", client::Method::get))));
  view.state()->marked = {"m1", "m2"};
  view.render_heads();
  EXPECT_EQ(handle_->input(input::strip_shown.index), json::Value(false));
  view.toggle_filter();
  EXPECT_EQ(handle_->input(input::strip_shown.index), json::Value(true));
  const auto scopes = handle_->list(input::scopes.index);
  ASSERT_EQ(scopes.size(), 2u);
  EXPECT_EQ(scopes[0].as_object().at("label"), json::Value("Inbox"));
  view.close_filter();
  EXPECT_EQ(handle_->input(input::strip_shown.index), json::Value(false));
}

TEST_F(ShellActions, TheSwitcherTellsSpacesFromWorkspacesAndIgnoresTheRest) {
  auto& view = open(local_parts());
  view.state()->view = "later";
  view.switch_to("nothing:here");
  view.switch_to("space:no-such-space");
  EXPECT_EQ(view.state()->view, "later");
}

}  // namespace
}  // namespace zarno::main_view
