/*
 * Checks how surface props turn into CSS classes, and how a corner is placed on its card. The
 * first test calls paint_classes on a bare node, with no window or application, and compares the
 * full list in order. The second builds a real card, since the corner's overlap exists only after
 * layout.
 */
#include "ravu/native/linux/kinds/surface.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using Classes = std::vector<std::string>;

TEST(Surfaces, PaintPropsGiveTheirClassesAndInvalidValuesNone) {
  // The node needs only a kind and props here; each call of the lambda replaces all the props, so
  // no case sees those of the one before.
  nodes::Node node;
  node.kind = nodes::find_kind("row");
  auto classes = [&](std::string_view props, bool card = false) {
    node.props = json::parse(props)->as_object();
    return kinds::paint_classes(node, card);
  };
  // Three values are refused as a whole; no side is painted from a partly valid list.
  EXPECT_EQ(classes(R"({"padding":"row control tight"})"), Classes{});
  EXPECT_EQ(classes(R"({"padding":"row"})"),
            (Classes{"ravu-pad-top-row", "ravu-pad-end-row", "ravu-pad-bottom-row",
                     "ravu-pad-start-row", "ravu-padded"}));
  EXPECT_EQ(classes(R"({"padding":"row wat"})"), Classes{});
  EXPECT_EQ(classes(R"({"radius":"row control"})"), Classes{});
  // Four values go round the corners from top start: top start, top end, bottom end, bottom start.
  // Here "none" still gives a class of its own.
  EXPECT_EQ(classes(R"({"radius":"row none row none"})"),
            (Classes{"ravu-radius-ts-row", "ravu-radius-te-none", "ravu-radius-be-row",
                     "ravu-radius-bs-none", "ravu-rounded"}));
  // An edge of "none" still makes the widget a box, while one unknown side in the next case drops
  // the whole prop.
  EXPECT_EQ(classes(R"({"edge":"none"})"), Classes{"ravu-box"});
  EXPECT_EQ(classes(R"({"edge":"top sideways"})"), Classes{});
  EXPECT_EQ(classes(R"({"edge":"top bottom"})"),
            (Classes{"ravu-box", "ravu-edge-top", "ravu-edge-bottom"}));
  // The card flag adds the card edge only when there is a shadow to go with it: "none" on a card
  // gives no classes.
  EXPECT_EQ(classes(R"({"shadow":"raised"})", true),
            (Classes{"ravu-box", "ravu-shadow-raised", "ravu-shaded", "ravu-edge-card"}));
  EXPECT_EQ(classes(R"({"shadow":"none"})", true), Classes{});
}

TEST(Surfaces, ACornerStraddlesTheTopCornerOfItsCard) {
  run_application([] {
    WindowDriver driver(300, 300);
    driver.apply(ops_of(
        {kRootOp,
         create_op(1, 0, "column", R"({"card":true,"fill":"bg.elevated"})", R"("id":"card")"),
         create_op(2, 1, "text", R"({"text":"Body"})"),
         create_op(3, 1, "corner", "{}", R"("id":"corner")", 1),
         create_op(4, 3, "row", "{}", R"("id":"badge")")}));
    // The badge is made 20 pixels square, so half of it, 10 pixels, must stick out past the card.
    gtk_widget_set_size_request(driver.find("badge")->outer.get(), 20, 20);
    auto* card = driver.find("card");
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(card->outer.get()) > 0; }));
    auto* surface = card->inner.get();
    int width = gtk_widget_get_width(card->outer.get());
    // The outer widget holds card and overhang together: at a width of 300 the painted surface is
    // 290 wide, with 10 left at the end.
    EXPECT_EQ(gtk_widget_get_width(surface), width - 10);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(surface, card->outer.get(), &bounds));
    // The surface starts 10 pixels down to leave room above, but its start edge stays flush with
    // the outer widget.
    EXPECT_EQ(bounds.origin.y, 10);
    EXPECT_EQ(bounds.origin.x, 0);
    EXPECT_TRUE(gtk_widget_has_css_class(surface, "ravu-card"));
    EXPECT_TRUE(gtk_widget_has_css_class(surface, "ravu-filled"));
    driver.apply(R"([{"op":"set","node":1,"props":{"card":true,"fill":""}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(surface, "ravu-filled"));
  });
}

}  // namespace
}  // namespace ravu::native::testing
