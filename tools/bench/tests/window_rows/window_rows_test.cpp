#include <gtest/gtest.h>

#include "tools/bench/src/window_works.hpp"

namespace zarno::bench {
namespace {

// Each window row is held to its fixed goal, with the bare window's figure beside it where it
// has one; without figures every row is unmeasured.
TEST(WindowRows, HoldTheProgramToItsGoalsWithTheBareWindowBeside) {
  const WindowFigures figures{
      .bare_start = 400,
      .bare_memory = 150,
      .start = 590,
      .memory = 260,
      .gestures = {.key = 12,
                   .key_worst = 51,
                   .open_first = 30,
                   .open_settled = 140,
                   .close_first = 70,
                   .select_all_first = 60,
                   .select_all_settled = 150,
                   .trash_first = 20,
                   .trash_settled = 900,
                   .leave_first = 45,
                   .leave_settled = 2600,
                   .leave_busy = 120},
      .cairo = {.key = 8, .select_all_first = 40, .trash_first = 55, .leave_busy = 300},
      .mirror_key = 40,
      .idle = 0.15,
      .rows = 10000,
      .thread_messages = 10};
  const auto rows = window_rows(&figures);
  ASSERT_EQ(rows.size(), 28u);
  EXPECT_EQ(rows[0].goal.text, "0.6 s (a bare window 400 ms)");
  EXPECT_EQ(met(rows[0]), "yes");
  EXPECT_EQ(rows[1].work, "memory with the list of 10,000 rows shown");
  EXPECT_EQ(met(rows[1]), "no: 260 MB");
  EXPECT_EQ(met(rows[2]), "yes");
  EXPECT_EQ(met(rows[3]), "no: 51.0 ms");
  EXPECT_EQ(rows[4].work, "open a thread of 10 messages: first drawing");
  EXPECT_EQ(met(rows[4]), "yes");
  EXPECT_EQ(met(rows[5]), "yes");
  EXPECT_EQ(rows[6].work, "back from the thread to the list (Escape): first drawing");
  EXPECT_EQ(met(rows[6]), "no: 70.0 ms");
  EXPECT_EQ(rows[7].work, "select all 10,000 rows (Ctrl+A): first drawing");
  EXPECT_EQ(met(rows[7]), "no: 60.0 ms");
  EXPECT_EQ(met(rows[8]), "yes");
  EXPECT_EQ(rows[9].work, "move a conversation to Trash (Backspace): first drawing");
  EXPECT_EQ(met(rows[9]), "yes");
  EXPECT_EQ(met(rows[10]), "no: 900 ms");
  EXPECT_EQ(rows[11].work, "leave a search back to 10,000 rows (Escape): first drawing");
  EXPECT_EQ(met(rows[11]), "yes");
  EXPECT_EQ(met(rows[12]), "no: 2.60 s");
  EXPECT_EQ(met(rows[13]), "yes");
  EXPECT_EQ(met(rows[14]), "no: 40.0 ms");
  EXPECT_EQ(met(rows[15]), "yes");
  // The same gestures with the cairo renderer follow, each with its own figure.
  EXPECT_EQ(rows[16].work,
            "key press to drawn pixels, median of 200 j/k, 10,000 rows (cairo renderer)");
  EXPECT_EQ(met(rows[16]), "yes");
  EXPECT_EQ(rows[21].work, "select all 10,000 rows (Ctrl+A): first drawing (cairo renderer)");
  EXPECT_EQ(met(rows[21]), "yes");
  EXPECT_EQ(rows[23].work,
            "move a conversation to Trash (Backspace): first drawing (cairo renderer)");
  EXPECT_EQ(met(rows[23]), "no: 55.0 ms");
  EXPECT_EQ(met(rows[27]), "no: 300 ms");
  // A window row fills the last column of the table.
  const std::uint64_t sizes[] = {1000, 20000, 100000};
  const auto text = render(rows, sizes);
  EXPECT_NE(text.find("-       -    0.15%"), std::string::npos) << text;

  for (const auto& row : window_rows(nullptr)) EXPECT_EQ(met(row), "not measured") << row.work;
}

// A value over the goal at any size misses it, as does one over the ratio to the smallest; the
// cause that the profile gave is shown under the table for a miss only.
TEST(Table, HoldsEverySizeToTheGoalAndNamesTheCauseOfAMiss) {
  const std::vector<Row> rows{
      {.work = "met", .values = {1.0, 1.2, 1.4}, .goal = {.most = 5, .ratio = 1.5}},
      {.work = "slow", .values = {1.0, 6.0, 4.0}, .goal = {.most = 5}, .why = "reads every hit"},
      {.work = "grows",
       .values = {1.0, 1.2, 2.0},
       .goal = {.most = 5, .ratio = 1.5},
       .why = "sorts every hit"},
      {.work = "unmeasured",
       .values = {1.0, std::nullopt},
       .goal = {.most = 5},
       .why = "no figure to explain"},
  };
  EXPECT_EQ(met(rows[0]), "yes");
  EXPECT_EQ(met(rows[1]), "no: 6.00 ms");
  EXPECT_EQ(met(rows[2]), "no: 2.0x the smallest");
  EXPECT_EQ(met(rows[3]), "not measured");
  const std::uint64_t sizes[] = {1000, 20000, 100000};
  const auto text = render(rows, sizes);
  EXPECT_NE(text.find("why slow: reads every hit\n"), std::string::npos) << text;
  EXPECT_NE(text.find("why grows: sorts every hit\n"), std::string::npos) << text;
  EXPECT_NE(text.find("20,000"), std::string::npos) << text;
  EXPECT_EQ(text.find("why unmeasured"), std::string::npos) << text;
}

}  // namespace
}  // namespace zarno::bench
