/*
 * Checks how marks, the aimed row and the open conversation survive changes to the list. Marking
 * freezes the rows, a new load or row set moves the aim to a neighbour, and selecting or acting on
 * rows sets the aim or the marks. The functions work on one MainState and take the rows on screen
 * as a Shown, so most tests build small lists of ids and read the state back after each call.
 */
#include "src/main_view/list/selection.hpp"

#include <gtest/gtest.h>

#include "src/main_view/keys/key_target.hpp"
#include "src/main_view/list/list_keys.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

using Ids = std::vector<std::string>;

// Fills targets and index together, since lookups by id go through the index and must agree with
// the positions in targets.
Shown shown_of(const Ids& ids) {
  Shown shown;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    shown.targets.push_back({.id = ids[i]});
    shown.index[ids[i]] = i;
  }
  return shown;
}

Ids ids_of(const std::vector<Target>& targets) {
  Ids out;
  for (const auto& target : targets) out.push_back(target.id);
  return out;
}

// Stamps the page with the list the state stands on at the time of the call, so set the fields
// that choose the list before calling this.
stream::Loaded page_of(const MainState& state, const Ids& ids) {
  std::vector<model::ViewMessage> rows;
  for (const auto& id : ids) rows.push_back({.message_id = id});
  return {.rows = std::move(rows), .at = stream::at(state), .to = stream::to(state)};
}

TEST(Mark, FreezesTheRowsAndAdmitsNewOnesAfterTheirNeighbour) {
  MainState state;
  mark(state, shown_of({"a", "b", "c"}), {"a", "c"});
  ASSERT_TRUE(state.frozen);
  const auto first_stamp = state.frozen->stamp;
  // The new rows are merged into the frozen ones: n goes before a, d goes after a, and b keeps a
  // place although the list no longer shows it.
  mark(state, shown_of({"n", "a", "d", "c"}), {"a", "c", "d"});
  EXPECT_EQ(ids_of(state.frozen->targets), (Ids{"n", "a", "d", "b", "c"}));
  EXPECT_GT(state.frozen->stamp, first_stamp);
  // The order is that of the frozen rows; the set of marks alone would give a, c, d.
  EXPECT_EQ(ids_of(marked_targets(state)), (Ids{"a", "d", "c"}));

  // While the state is busy a change of marks is ignored, so the three marks stay. Once it is not,
  // an empty set of marks also ends the freeze.
  state.busy = true;
  mark(state, shown_of({"a"}), {});
  EXPECT_EQ(state.marked.size(), 3u);
  state.busy = false;
  mark(state, shown_of({"a"}), {});
  EXPECT_FALSE(state.frozen);
}

TEST(Follow, MovesTheAimToTheNextRowOrTheOneAbove) {
  MainState state;
  state.aimed = "b";
  state.page = "c";
  // Both b and c are gone, and d is the first row below either one that is still there, so the aim
  // and the page each move to it.
  follow(state, shown_of({"a", "b", "c", "d"}), shown_of({"a", "d"}));
  EXPECT_EQ(state.aimed, "d");
  EXPECT_EQ(state.page, "d");

  state.aimed = "c";
  // Nothing follows c in the old rows, so the aim goes up to b. With no rows left it is cleared.
  follow(state, shown_of({"a", "b", "c"}), shown_of({"a", "b"}));
  EXPECT_EQ(state.aimed, "b");
  follow(state, shown_of({"a", "b"}), shown_of({}));
  EXPECT_EQ(state.aimed, std::nullopt);
}

// Batches carry a number that is compared with the number of the load. Load 5 releases batches 3
// and 4, though its page still lists x and y, and keeps batch 5, which is not older than the load.
// The hidden set must shrink with the batches, leaving z.
TEST(Land, ReleasesRowsHiddenBeforeTheLoadBegan) {
  MainState state;
  state.hidden_batches = {{3, {"x"}}, {4, {"y"}}, {5, {"z"}}};
  state.hidden = {"x", "y", "z"};
  land(state, 5, page_of(state, {"x", "y", "z"}));
  ASSERT_EQ(state.hidden_batches.size(), 1u);
  EXPECT_EQ(state.hidden_batches[0].first, 5u);
  EXPECT_EQ(state.hidden, (std::set<std::string>{"z"}));
}

// A load that no longer holds the conversation read beside the list, under the cursor, keeps it
// open with the keys on it while the cursor waits on the row that took its place; the row back
// in a later load takes the cursor again. Alone in the window, only the page stays open.
TEST(Land, KeepsTheConversationReadOpenWithTheKeysWhenItLeavesTheList) {
  for (const bool beside : {true, false}) {
    SCOPED_TRACE(beside ? "beside the list" : "alone");
    MainState state;
    // The layout decides which field holds the open conversation: reading beside the list, page
    // when alone. It has to be set before the loads land.
    state.layout_split = beside;
    state.loaded = page_of(state, {"a", "b", "c"});
    state.aimed = "b";
    (beside ? state.reading : state.page) = "b";
    land(state, 1, page_of(state, {"a", "c"}));
    EXPECT_EQ(reading_id(state), "b");
    EXPECT_EQ(state.aimed, "c");
    const auto now = shown(state, unix_now());
    const auto keys = keys::key_target(state, *now, Target{.id = "b"});
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->key, "b");
    EXPECT_EQ(held_open(state, *now), beside ? std::optional<std::string>("b") : std::nullopt);

    land(state, 2, page_of(state, {"a", "b", "c"}));
    // Only the split layout held b open, so only there does its return take the aim back from c.
    EXPECT_EQ(state.aimed, beside ? "b" : "c");
    EXPECT_FALSE(state.held_open);
  }
}

TEST(SelectRows, AimsOrMarksByTheNumberOfRows) {
  MainState state;
  state.layout_split = true;
  state.loaded = page_of(state, {"a", "b", "c"});
  const auto rows = shown_of({"a", "b", "c"});
  select_rows(state, rows, {"b"});
  EXPECT_EQ(state.aimed, "b");
  EXPECT_EQ(state.reading, "b");

  // At this size class selecting c no longer changes what is read, although the split layout is
  // still on.
  state.size_class = "w800";
  select_rows(state, rows, {"c"});
  EXPECT_EQ(state.reading, "b");

  // Of the three rows only a was not marked before, and it gets the aim. Given the same rows
  // again, none is new and the aim ends on c, the last.
  state.marked = {"b", "c"};
  select_rows(state, rows, {"a", "b", "c"});
  EXPECT_EQ(state.aimed, "a");
  select_rows(state, rows, {"a", "b", "c"});
  EXPECT_EQ(state.aimed, "c");
}

// The result pairs the targets with a flag telling whether they are the marked rows. Aiming at c,
// outside the marks, drops the marks and moves the aim there; an id not among the rows gives no
// result.
TEST(AimAt, ActsOnAllMarkedRowsOrOnTheOneRow) {
  MainState state;
  const auto rows = shown_of({"a", "b", "c"});
  mark(state, rows, {"a", "b"});
  auto both = aim_at(state, rows, "a", true);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->second);
  EXPECT_EQ(ids_of(both->first), (Ids{"a", "b"}));
  auto alone = aim_at(state, rows, "c", true);
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->second);
  EXPECT_TRUE(state.marked.empty());
  EXPECT_EQ(state.aimed, "c");
  EXPECT_FALSE(aim_at(state, rows, "gone", true));
}

}  // namespace
}  // namespace zarno::main_view
