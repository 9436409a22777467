/*
 * Checks what the button painter draws and when it keeps drawing. Some tests ask the frame around
 * a button whether it animates or ticks and how often it has redrawn; others render it at a chosen
 * phase and compare the pixels. Counts of the glows and bands rendered show whether costly
 * drawings are reused from one phase to the next. Phases are passed in by hand for the pixel
 * checks, so those do not depend on the clock.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/button_painter.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// Looks one level up from the button. Null means that the button stands in the tree without a
// frame, which one test expects and the others rule out before they use the result.
GtkWidget* frame_of(WindowDriver& driver, std::string_view ref) {
  auto* frame = gtk_widget_get_parent(driver.find(ref)->inner.get());
  return kinds::is_frame(frame) ? frame : nullptr;
}

// The frame as its painter draws it at the phase, as premultiplied BGRA bytes.
std::vector<std::uint8_t> painted(GtkWidget* frame, float phase) {
  int width = gtk_widget_get_width(frame), height = gtk_widget_get_height(frame);
  auto* snapshot = gtk_snapshot_new();
  kinds::button_draw(frame, gtk_widget_get_first_child(frame), snapshot, phase);
  // Freeing the snapshot into a node gives null when nothing was drawn. The buffer is already
  // zeroed and has the full size, so an empty painting can still be compared with another byte by
  // byte.
  auto* node = gtk_snapshot_free_to_node(snapshot);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  if (node == nullptr) return pixels;
  // The renderer belongs to the window the frame is in, so the frame has to be shown before it can
  // be painted.
  auto* renderer = gtk_native_get_renderer(gtk_widget_get_native(frame));
  auto viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto* texture = gsk_renderer_render_texture(renderer, node, &viewport);
  // The row stride is width times 4, without padding, which is what lets a pixel's position be
  // worked out from its byte index alone.
  gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
  g_object_unref(texture);
  gsk_render_node_unref(node);
  return pixels;
}

// How many pixels differ between two paintings, in the left and the right half.
std::pair<int, int> changed_halves(GtkWidget* frame, const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b) {
  int width = gtk_widget_get_width(frame);
  std::pair<int, int> halves{0, 0};
  // Steps by whole pixels of four bytes, so a pixel counts once however many of its channels
  // differ. Both paintings must have the same size.
  for (std::size_t i = 0; i < a.size(); i += 4) {
    bool same = true;
    for (int c = 0; c < 4; ++c) same = same && a[i + c] == b[i + c];
    if (same) continue;
    // Dividing by 4 gives the pixel and the remainder by the width its column. In a frame 100
    // wide, byte 1000 is pixel 250, column 50, which counts as the right half.
    int x = static_cast<int>((i / 4) % static_cast<std::size_t>(width));
    (x < width / 2 ? halves.first : halves.second) += 1;
  }
  return halves;
}

TEST(ButtonPainter, OnlyAButtonMadeWithAnEmphasisOrAShimmerSitsInAFrame) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "button", R"({"label":"Reply"})", R"("id":"plain")"),
                         create_op(3, 1, "button", R"({"label":"Send","emphasis":"primary"})",
                                   R"("id":"primary")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_EQ(frame_of(driver, "plain"), nullptr);
    auto* frame = frame_of(driver, "primary");
    ASSERT_NE(frame, nullptr);
    // The emphasis alone earns the frame but no animation.
    EXPECT_FALSE(kinds::frame_animating(frame));
    // A shimmer asked for later only changes the frame that exists.
    driver.apply(ops_of({set_op(3, R"({"label":"Send","emphasis":"primary","shimmer":true})")}));
    // The same frame pointer is used after the change, so this also shows that the shimmer reached
    // the existing frame.
    EXPECT_TRUE(kinds::frame_ticking(frame));
    driver.apply(ops_of({set_op(3, R"({"label":"Send","emphasis":"primary","shimmer":false})")}));
    EXPECT_FALSE(kinds::frame_ticking(frame));
  });
}

TEST(ButtonPainter, AnAttentionButtonGlowsFromOneRenderingUntilItIsDisabled) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", R"({"gap":"section"})"),
                         create_op(2, 1, "button", R"({"label":"Review","emphasis":"attention"})",
                                   R"("id":"review")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* frame = frame_of(driver, "review");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(kinds::frame_ticking(frame));
    // More than six redraws with one glow rendered means that later ticks reuse the first
    // rendering.
    ASSERT_TRUE(driver.wait_for([&] { return kinds::frame_redraws(frame) > 6; }));
    pump(50ms);
    EXPECT_EQ(kinds::button_renders(frame).glows, 1);

    driver.apply(
        ops_of({set_op(2, R"({"label":"Review","emphasis":"attention","enabled":false})")}));
    // Disabling the button ends the glow and the ticking, and enabling it again starts the ticking
    // anew.
    EXPECT_FALSE(kinds::button_glows(driver.find("review")->inner.get(), nullptr));
    EXPECT_FALSE(kinds::frame_ticking(frame));
    driver.apply(
        ops_of({set_op(2, R"({"label":"Review","emphasis":"attention","enabled":true})")}));
    EXPECT_TRUE(kinds::frame_ticking(frame));

    auto* settings = gtk_widget_get_settings(frame);
    // GTK shares its settings across the display, so the animation setting is turned on again once
    // the check is done.
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_FALSE(kinds::frame_ticking(frame));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  });
}

TEST(ButtonPainter, TheDesignsAttentionStatesDecideTheGlowAndItsColour) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{"components":{"button":{"attention":{"icon-size":16,"rest":{"elevation":"none","edge":{"light":"#ff000080","dark":"#ff000080"}},"hover":{"edge":{"light":"#00ff00ff","dark":"#00ff00ff"}}}}}}},"metrics":{"scale":1,"values":{"icon.small":16}}})",
         kRootOp, create_op(1, 0, "column", "{}"),
         create_op(2, 1, "button", R"({"label":"Review","emphasis":"attention"})",
                   R"("id":"review")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* button = driver.find("review")->inner.get();
    auto* frame = frame_of(driver, "review");
    ASSERT_NE(frame, nullptr);
    // Clears the hover state first, so that a pointer that happens to lie over the window cannot
    // decide the result.
    gtk_widget_unset_state_flags(button, GTK_STATE_FLAG_PRELIGHT);
    // At rest the design asks for the elevation "none", and there is no glow although an edge
    // colour is given.
    EXPECT_FALSE(kinds::button_glows(button, nullptr));
    EXPECT_FALSE(kinds::frame_animating(frame));
    gtk_widget_set_state_flags(button, GTK_STATE_FLAG_PRELIGHT, false);
    GdkRGBA colour{};
    ASSERT_TRUE(kinds::button_glows(button, &colour));
    // Full green and no red tell the hover edge, #00ff00ff, from the rest edge, #ff000080.
    EXPECT_EQ(colour.green, 1.0F);
    EXPECT_EQ(colour.red, 0.0F);
    EXPECT_TRUE(kinds::frame_animating(frame));
  });
}

TEST(ButtonPainter, TheShimmerSweepsFromTheStartCornerAndRestsBetweenSweeps) {
  run_application([] {
    WindowDriver driver(480, 200);
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "button",
                          R"({"label":"Loading the mailbox","shimmer":true,"halign":"start"})",
                          R"("id":"load")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* frame = frame_of(driver, "load");
    ASSERT_NE(frame, nullptr);
    pump(100ms);
    // Phase -1 serves as the painting without a band, against which the others are compared.
    auto plain = painted(frame, -1);
    // Phase 0.1 is at 0.8 of its sweep period, past the sweep.
    EXPECT_EQ(changed_halves(frame, plain, painted(frame, 0.1F)), std::make_pair(0, 0));
    // With 0.1 at 0.8 of the first sweep period, 0.015 is at 0.12 of it: early in the sweep, with
    // the band still in the half where it starts.
    auto [left, right] = changed_halves(frame, plain, painted(frame, 0.015F));
    EXPECT_GT(left, 0);
    EXPECT_EQ(right, 0);
    // The band is made once for the size and colour and moved along for later phases.
    auto bands = kinds::button_renders(frame).bands;
    EXPECT_GT(bands, 0);
    painted(frame, 0.02F);
    EXPECT_EQ(kinds::button_renders(frame).bands, bands);

    gtk_widget_set_direction(frame, GTK_TEXT_DIR_RTL);
    // Read from right to left, the same phase puts the band in the other half. The earlier plain
    // painting still serves for the comparison.
    auto [rtl_left, rtl_right] = changed_halves(frame, plain, painted(frame, 0.015F));
    EXPECT_EQ(rtl_left, 0);
    EXPECT_GT(rtl_right, 0);
  });
}

TEST(ButtonPainter, AnEmptyButtonDrawsNothingExtra) {
  run_application([] {
    auto* button = gtk_button_new();
    gtk_widget_add_css_class(button, "ravu-attention");
    gtk_widget_add_css_class(button, "ravu-shimmer");
    // A new widget starts with a floating reference. Sinking it makes the test the owner, matched
    // by the unref at the end, since no window ever holds this frame.
    auto* frame = g_object_ref_sink(kinds::frame_new(button, 0, kinds::button_draw, 1));
    auto* snapshot = gtk_snapshot_new();
    kinds::button_draw(frame, button, snapshot, 0.01F);
    auto* node = gtk_snapshot_free_to_node(snapshot);
    // The frame was never laid out and so has no size. Although the button carries both classes,
    // neither a glow nor a band may be rendered for it.
    EXPECT_EQ(kinds::button_renders(frame).glows, 0);
    EXPECT_EQ(kinds::button_renders(frame).bands, 0);
    if (node != nullptr) gsk_render_node_unref(node);
    g_object_unref(frame);
  });
}

}  // namespace
}  // namespace ravu::native::testing
