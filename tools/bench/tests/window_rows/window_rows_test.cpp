#include <gtest/gtest.h>

#include "tools/bench/src/window_works.hpp"

namespace zarno::bench {
namespace {

// The start and the memory are held to the bare window of the same run, the rest to fixed goals;
// without figures every row is unmeasured.
TEST(WindowRows, HoldTheProgramToTheBareWindowOfTheSameRun) {
  const WindowFigures figures{.bare_start = 400,
                              .bare_memory = 150,
                              .start = 590,
                              .memory = 250,
                              .key = 12,
                              .mirror_key = 40,
                              .idle = 0.15,
                              .rows_listed = 4998,
                              .rows_for_key = 10000};
  const auto rows = window_rows(&figures);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].goal.text, "1.5x a bare window (400 ms)");
  EXPECT_EQ(met(rows[0]), "yes");
  EXPECT_EQ(rows[1].work, "memory with 4,998 rows listed");
  EXPECT_EQ(met(rows[1]), "no: 250 MB");
  EXPECT_EQ(met(rows[2]), "yes");
  EXPECT_EQ(met(rows[3]), "no: 40.0 ms");
  EXPECT_EQ(met(rows[4]), "yes");
  EXPECT_NE(render(rows, 1000, 100000).find("0.15%"), std::string::npos);

  for (const auto& row : window_rows(nullptr)) EXPECT_EQ(met(row), "not measured") << row.work;
}

}  // namespace
}  // namespace zarno::bench
