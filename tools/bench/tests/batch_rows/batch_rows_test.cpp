#include <gtest/gtest.h>

#include "tools/bench/src/batch_works.hpp"

namespace zarno::bench {
namespace {

// The batch the benchmark times is one the reader keeps every row of as its text, and the rows it
// reads back are those inserted: otherwise the rows would time another reading than the list's.
// `time_batch` checks both before it times anything, and fails when either does not hold.
TEST(BatchRows, TimeAReadingThatKeepsTheRowsAsTheirText) {
  const auto figures = time_batch(300, 40);
  ASSERT_TRUE(figures) << figures.error().full();
  EXPECT_EQ(figures->rows, 300);
  EXPECT_EQ(figures->shown_rows, 40);
}

// Each batch row is held to its goal, the reading of the batch with the whole reading beside it;
// without figures both rows are unmeasured.
TEST(BatchRows, HoldTheReadingToItsGoalsWithTheWholeReadingBeside) {
  const BatchFigures figures{
      .read = 120, .shown = 0.5, .whole = 180, .rows = 20000, .shown_rows = 40};
  const auto rows = batch_rows(&figures);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].work, "read a batch inserting 20,000 rows, each kept as its text");
  EXPECT_TRUE(rows[0].goal.text.ends_with("(read whole as JSON 180 ms)")) << rows[0].goal.text;
  EXPECT_EQ(met(rows[0]), "no: 120 ms");
  EXPECT_EQ(rows[1].work, "read the 40 rows a list shows of it");
  EXPECT_EQ(met(rows[1]), "yes");
  for (const auto& row : batch_rows(nullptr)) EXPECT_EQ(met(row), "not measured") << row.work;
}

}  // namespace
}  // namespace zarno::bench
