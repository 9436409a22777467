/*
 * Checks that rows and section headers of a list with "animate-moves" glide or fade to their new
 * places and come to rest. The helpers read the pose of the frame around each row or header and
 * name those not at rest. A test applies a change, waits a short time for movement to begin,
 * compares the names, then waits until none are left. Animations are a process-wide GTK setting,
 * so each test turns them on before it opens its window.
 */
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
    // A frame at rest has offset 0 and opacity 1, so this catches both gliding rows and rows still
    // fading in.
    if (offset != 0 || opacity < 1) out.push_back(*binding.instance->row_key);
  }
  std::ranges::sort(out);
  return out;
}

// Changes the default GtkSettings, which outlive a test's window; the value stays until it is set
// again.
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
    // Gives the first rows time to settle, so that only the operation below can set a row moving.
    pump(std::chrono::milliseconds(100));

    driver.apply(ops_of({R"({"op":"move","node":1,"key":"b","index":2})"}));
    ASSERT_TRUE(driver.wait_for([&] { return !moving_rows(driver).empty(); },
                                std::chrono::milliseconds(200)));
    // The order goes from a,b,c,d,e to a,c,b,d,e. Only b and c change places; a, d and e must stay
    // at rest.
    EXPECT_EQ(moving_rows(driver), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(driver.wait_for([&] { return moving_rows(driver).empty(); }));

    driver.apply(ops_of({insert_op(5, "f", subject_row("s"))}));
    ASSERT_TRUE(driver.wait_for([&] { return !moving_rows(driver).empty(); },
                                std::chrono::milliseconds(200)));
    // Appended at the end, f pushes no other row away, so it alone is not at rest.
    EXPECT_EQ(moving_rows(driver), (std::vector<std::string>{"f"}));

    // Turning animations off ends the animation at the next frame with every row at rest.
    set_animations(false);
    EXPECT_TRUE(driver.wait_for([&] { return moving_rows(driver).empty(); },
                                std::chrono::milliseconds(100)));
  });
}

// The titles of the section headers whose frames are drawn away from their place now.
std::vector<std::string> moving_sections(WindowDriver& driver) {
  std::vector<std::string> out;
  for (auto* header : state_of(driver).section_headers) {
    auto* frame = gtk_list_header_get_child(header);
    if (!kinds::is_move_frame(frame)) continue;
    // With moves animated the header's child is the frame, and the box that carries the title is
    // one level further in.
    auto* box = gtk_widget_get_first_child(frame);
    auto* title = GTK_LABEL(g_object_get_data(G_OBJECT(box), "ravu-section-title"));
    if (kinds::move_frame_pose(frame).first != 0) out.emplace_back(gtk_label_get_text(title));
  }
  return out;
}

TEST(RowMoves, ASectionHeaderGlidesWithTheRowsBelowIt) {
  run_application([] {
    set_animations(true);
    WindowDriver driver(480, 400);
    driver.apply(ops_of({kRootOp, inbox_op(R"({"animate-moves":true,"section":{"field":"day"}})"),
                         insert_op(0, "a", R"({"subject":"a","day":"Today"})"),
                         insert_op(1, "b", R"({"subject":"b","day":"Yesterday"})")}));
    ASSERT_TRUE(driver.wait_shown());
    pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(moving_sections(driver).empty());

    // A new row of the first section pushes the second section's header down: it glides there.
    driver.apply(ops_of({insert_op(1, "c", R"({"subject":"c","day":"Today"})")}));
    ASSERT_TRUE(driver.wait_for([&] { return !moving_sections(driver).empty(); },
                                std::chrono::milliseconds(200)));
    // The new row goes below the "Today" header and above "Yesterday", so only the second header
    // has to move.
    EXPECT_EQ(moving_sections(driver), (std::vector<std::string>{"Yesterday"}));
    EXPECT_TRUE(driver.wait_for([&] { return moving_sections(driver).empty(); }));
  });
}

}  // namespace
}  // namespace ravu::native::testing
