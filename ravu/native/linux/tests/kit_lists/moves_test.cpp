#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

kinds::ListState& state_of(WindowDriver& driver) {
  return *kinds::list_state_if(*nodes::find_node(*driver.state(), 1));
}

// The keys of the rows whose frames are drawn away from their place, or faded, now.
std::vector<std::string> moving_rows(WindowDriver& driver) {
  std::vector<std::string> out;
  for (auto& binding : state_of(driver).bindings) {
    auto* frame = gtk_list_item_get_child(binding.item);
    if (!kinds::is_move_frame(frame)) continue;
    auto [offset, opacity] = kinds::move_frame_pose(frame);
    if (offset != 0 || opacity < 1) out.push_back(*binding.instance->row_key);
  }
  std::ranges::sort(out);
  return out;
}

void set_animations(bool on) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr);
}

TEST(RowMoves, AMovedRowGlidesPastOnlyTheRowsItCrossesAndNewRowsFadeIn) {
  run_application([] {
    set_animations(true);
    WindowDriver driver(480, 400);
    std::string ops = "[" + std::string(kRootOp) + "," + inbox_op(R"({"animate-moves":true})");
    for (int i = 0; i < 5; ++i)
      ops += "," + insert_op(i, std::string(1, char('a' + i)), subject_row("s"));
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    pump(std::chrono::milliseconds(100));

    driver.apply(ops_of({R"({"op":"move","node":1,"key":"b","index":2})"}));
    ASSERT_TRUE(driver.wait_for([&] { return !moving_rows(driver).empty(); },
                                std::chrono::milliseconds(200)));
    EXPECT_EQ(moving_rows(driver), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(driver.wait_for([&] { return moving_rows(driver).empty(); }));

    driver.apply(ops_of({insert_op(5, "f", subject_row("s"))}));
    ASSERT_TRUE(driver.wait_for([&] { return !moving_rows(driver).empty(); },
                                std::chrono::milliseconds(200)));
    EXPECT_EQ(moving_rows(driver), (std::vector<std::string>{"f"}));

    // Turning animations off ends the animation at the next frame with every row at rest.
    set_animations(false);
    EXPECT_TRUE(driver.wait_for([&] { return moving_rows(driver).empty(); },
                                std::chrono::milliseconds(100)));
  });
}

}  // namespace
}  // namespace ravu::native::testing
