/*
 * Tests the frame widget that wraps one child and draws it through a callback, and the whole frame
 * that hides a text it has no room for. The first and third tests measure and allocate bare
 * widgets by hand, without a window; the other two need a shown window, since they check when an
 * animation ticks.
 */
#include "ravu/native/linux/kinds/frame.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Draws the child unchanged. The function also serves as a key: frame_data_widget hands out its
// widget only when asked with the draw function the frame was made with.
void plain(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float) {
  gtk_widget_snapshot_child(frame, child, snapshot);
}
// Never drawn with; it is only a second function with the same signature, to ask for data under
// the wrong key.
void other(GtkWidget*, GtkWidget*, GtkSnapshot*, float) {}

TEST(Frame, TheInsetSurroundsTheChildAndNeverGoesNegative) {
  run_application([] {
    auto* child = gtk_label_new(nullptr);
    gtk_widget_set_size_request(child, 40, 40);
    // No parent takes this frame, so the test sinks the floating reference and releases it at the
    // end.
    auto* frame = g_object_ref_sink(kinds::frame_new(child, 3, plain, 0));
    int width = 0, height = 0;
    gtk_widget_measure(frame, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(frame, GTK_ORIENTATION_VERTICAL, -1, nullptr, &height, nullptr, nullptr);
    // The child's 40 pixels and an inset of 3 on both sides.
    EXPECT_EQ(width, 46);
    EXPECT_EQ(height, 46);
    gtk_widget_allocate(frame, 46, 46, -1, nullptr);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(child, frame, &bounds));
    EXPECT_EQ(bounds.origin.x, 3);
    EXPECT_EQ(bounds.origin.y, 3);
    // The insets alone need 6 pixels, so 4 would leave the child -2; its width has to stop at 0.
    gtk_widget_allocate(frame, 4, 4, -1, nullptr);
    EXPECT_EQ(gtk_widget_get_width(child), 0);

    auto* carrier = gtk_label_new(nullptr);
    kinds::frame_set_data_widget(frame, g_object_ref_sink(carrier));
    EXPECT_EQ(kinds::frame_data_widget(frame, plain), carrier);
    EXPECT_EQ(kinds::frame_data_widget(frame, other), nullptr);
    EXPECT_EQ(kinds::frame_data_widget(child, plain), nullptr);
    g_object_unref(frame);
    g_object_unref(carrier);
  });
}

TEST(Frame, AnAnimatedFrameTicksOnlyWhileAnimationsAreOn) {
  run_application([] {
    auto* window = GTK_WINDOW(gtk_window_new());
    auto* frame = kinds::frame_new(gtk_label_new("Loading"), 0, kinds::shimmer_draw, 2'000'000,
                                   kinds::FrameRedraw::throttled);
    gtk_window_set_child(window, frame);
    gtk_window_present(window);
    kinds::frame_animate(frame, 2'000'000, true);
    EXPECT_TRUE(kinds::frame_ticking(frame));
    auto* settings = gtk_widget_get_settings(frame);
    // The setting alone must stop and restart the ticking, without another call to frame_animate,
    // so the frame has to remember that it was asked to animate.
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_FALSE(kinds::frame_ticking(frame));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(kinds::frame_ticking(frame));
    kinds::frame_animate(frame, 2'000'000, false);
    EXPECT_FALSE(kinds::frame_ticking(frame));
    gtk_window_destroy(window);
  });
}

TEST(WholeFrame, ATextIsShownWholeOrNotAtAll) {
  run_application([] {
    auto* label = gtk_label_new("Ada Lovelace");
    auto* whole = g_object_ref_sink(kinds::whole_frame_new(label));
    int minimum = 0, natural = 0;
    gtk_widget_measure(whole, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    // A minimum of 0 lets a parent squeeze the frame below its text, which is the case where the
    // text has to vanish.
    EXPECT_EQ(minimum, 0);
    ASSERT_GT(natural, 1);
    // One pixel short of the natural width is enough to hide the label, where a plain label would
    // be cut or ellipsized.
    gtk_widget_allocate(whole, natural - 1, 20, -1, nullptr);
    EXPECT_FALSE(gtk_widget_get_child_visible(label));
    gtk_widget_allocate(whole, natural, 20, -1, nullptr);
    EXPECT_TRUE(gtk_widget_get_child_visible(label));
    g_object_unref(whole);
  });
}

TEST(Frame, AShimmeringTextSweepsOnlyWhileItsPropIsTrue) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "text", R"({"text":"Loading messages","shimmer":true})",
                                   R"("id":"loading")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* frame = gtk_widget_get_parent(driver.find("loading")->inner.get());
    ASSERT_TRUE(kinds::is_frame(frame));
    EXPECT_TRUE(kinds::frame_ticking(frame));
    // Counts real redraws, as a frame could report that it ticks and still draw nothing new.
    ASSERT_TRUE(driver.wait_for([&] { return kinds::frame_redraws(frame) > 2; }));
    // The frame stays around the text and only its ticking ends, so the same pointer is asked
    // again.
    driver.apply(R"([{"op":"set","node":2,"props":{"text":"Loaded","shimmer":false}}])");
    EXPECT_FALSE(kinds::frame_ticking(frame));
  });
}

}  // namespace
}  // namespace ravu::native::testing
