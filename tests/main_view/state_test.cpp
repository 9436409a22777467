/*
 * Checks the defaults of a fresh state and what a renewal keeps: the size class stays and the
 * generation goes up by one, while the view, the marks, the rail and the loaded list start over.
 */
#include "src/main_view/state.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

TEST(MainState, ARenewedStateCarriesTheGenerationOnAndKeepsTheSize) {
  auto state = MainState::fresh();
  EXPECT_EQ(state.view, "inbox");
  EXPECT_EQ(state.space, "main");
  EXPECT_EQ(state.file_kind, "all");
  EXPECT_EQ(state.size_class, "regular");
  EXPECT_TRUE(state.rail_open);
  EXPECT_EQ(state.sort, no_sort);
  EXPECT_EQ(state.retry_delay, std::chrono::milliseconds(250));

  // These values differ from the defaults, so a reset can be told from a carry-over.
  state.generation = 7;
  state.size_class = "w1100";
  state.rail_open = false;
  state.view = "later";
  state.marked = {"m1"};
  state.loaded = stream::Loaded{.at = "[\"later\",\"\",\"\"]"};
  auto next = state.renewed();
  EXPECT_EQ(next.generation, 8u) << "a load of generation 7 must not land after the switch";
  EXPECT_EQ(next.size_class, "w1100");
  EXPECT_TRUE(next.rail_open);
  EXPECT_EQ(next.view, "inbox");
  EXPECT_TRUE(next.marked.empty());
  EXPECT_FALSE(next.loaded);
}

}  // namespace
}  // namespace zarno::main_view
