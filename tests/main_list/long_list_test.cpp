#include "src/main_view/list/long_list.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_view/list/shown.hpp"

namespace zarno::main_view::stream {
namespace {

std::vector<std::string> shown_ids(MainState& state) {
  std::vector<std::string> ids;
  for (const auto& target : shown(state, unix_now())->targets) ids.push_back(target.id);
  return ids;
}

// The Inbox as the service lists it, r0 newest: every third row unread, so that the unread-first
// order shown is not the order read.
MainState inbox(std::size_t count) {
  auto state = MainState::fresh();
  std::vector<model::ViewMessage> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows[i] = {.message_id = std::format("r{}", i),
               .date = static_cast<std::int64_t>(count - i),
               .unread = i % 3 == 2};
  }
  state.sort = std::to_underlying(SortMode::unread);
  state.loaded = Loaded{.rows = MessageRows(rows), .at = at(state), .to = to(state)};
  return state;
}

// The first rows as shown come at once, down to the cursor's and a screenful more, with the rows
// hidden in an undo window; the rest comes under them a step at a time, never above, until the
// list shows as it would have whole.
TEST(LongList, ShowsItsFirstRowsAsShownThenTheRestUnderThemInSteps) {
  auto state = inbox(5000);
  state.hidden = {"r2"};
  const auto whole = shown_ids(state);
  state.aimed = whole[450];
  carry_rest(state);
  ASSERT_TRUE(state.carried);
  EXPECT_EQ(std::get<MessageRows>(state.loaded->rows).size(), 450 + kFirstRows + 1);
  auto first = shown_ids(state);
  EXPECT_EQ(first, std::vector(whole.begin(), whole.begin() + 450 + kFirstRows));
  std::size_t steps = 0;
  while (land_rest(state)) {
    ++steps;
    const auto now = shown_ids(state);
    ASSERT_LE(now.size(), whole.size());
    EXPECT_EQ(now, std::vector(whole.begin(), whole.begin() + static_cast<long>(now.size())))
        << "after step " << steps;
  }
  EXPECT_EQ(steps, 3u) << "4349 rows in steps of " << kRestStep;
  EXPECT_FALSE(state.carried);
  EXPECT_EQ(shown_ids(state), whole);
}

// Read again while its rest still comes, a list keeps in sight the rows it drew so far.
TEST(LongList, ReadAgainWhileItsRestComesKeepsTheRowsDrawn) {
  auto state = inbox(5000);
  const auto whole = shown_ids(state);
  carry_rest(state, 3100);
  ASSERT_TRUE(state.carried);
  EXPECT_EQ(shown_ids(state), std::vector(whole.begin(), whole.begin() + 3100));
  EXPECT_EQ(state.carried->rest.size(), 1900u);
}

// Every row marked while the rest still comes: the rows that come are marked as they come.
TEST(LongList, RowsThatComeWhileEveryRowIsMarkedAreMarked) {
  auto state = inbox(5000);
  const auto whole = shown_ids(state);
  carry_rest(state);
  state.marked = shown_ids(state);
  state.marking_all = true;
  ASSERT_TRUE(land_rest(state));
  EXPECT_EQ(state.marked, std::vector(whole.begin(), whole.begin() + kFirstRows + kRestStep));
  EXPECT_TRUE(state.marking_all) << "more rows to come";
  while (land_rest(state)) {
  }
  EXPECT_EQ(state.marked, whole);
  EXPECT_FALSE(state.marking_all);
}

TEST(LongList, AShortListCarriesNothingAndAnotherListTakesNoneOfTheRest) {
  auto state = inbox(kFirstRows);
  carry_rest(state);
  EXPECT_FALSE(state.carried) << "a screenful comes whole";

  state = inbox(3000);
  carry_rest(state);
  ASSERT_TRUE(state.carried);
  state.view = "later";
  EXPECT_FALSE(land_rest(state));
  EXPECT_FALSE(state.carried);
  EXPECT_EQ(std::get<MessageRows>(state.loaded->rows).size(), kFirstRows);
}

}  // namespace
}  // namespace zarno::main_view::stream
