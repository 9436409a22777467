/*
 * Checks where popovers are placed, how they fit into a small window, and how they give the
 * keyboard back when they close. Most tests build a closed popover anchored to a button, wait for
 * the window, and then open the popover with a set op. Layout settles some time after that op, so
 * sizes and positions are waited for instead of being read at once. Content is found by id, and a
 * popover without an id is reached through its content's parents.
 */
#include "ravu/native/linux/kinds/popover.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/kit_pictures/files.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(PopoverWidthFit, KeepsTheGapFromBothEdgesAndTheLeftOneWins) {
  struct Case {
    double left, content, root, gap;
    int offset;
  };
  // The right edge allows 400 - 8 = 392. Content from 100 to 150 fits and stays; from 380 to 430
  // it moves by -38; from 2 it moves by 6 to reach the gap of 8. Content 500 wide cannot meet both
  // edges, so it keeps the left gap: -20 + 28 = 8.
  for (auto [left, content, root, gap, offset] :
       {Case{100, 50, 400, 8, 0}, Case{380, 50, 400, 8, -38}, Case{2, 50, 400, 8, 6},
        Case{-20, 500, 400, 8, 28}}) {
    EXPECT_EQ(kinds::fit_offset(left, content, root, gap), offset) << left << " " << content;
  }
}

TEST(PopoverKind, AtTheEdgeItStaysInsideTheWindowAndGivesTheFocusBack) {
  run_application([] {
    WindowDriver driver(400, 300);
    // Justifying the row to its end puts the button at the window's edge, where a popover centred
    // on it would run out of the window.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", R"({"justify":"end"})"),
         create_op(2, 1, "button", R"({"label":"More"})", R"("id":"more","events":["press"])"),
         create_op(3, 0, "popover", R"({"anchor":2,"open":false})",
                   R"("id":"sheet","events":["close"])", 1),
         create_op(
             4, 3, "text",
             R"({"text":"A popover whose content is far wider than the button it points at"})",
             R"("id":"wide")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* button = driver.find("more")->inner.get();
    // The button must hold the focus before the popover opens, or there would be nothing to give
    // back at the end.
    gtk_widget_grab_focus(button);
    driver.apply(ops_of({set_op(3, R"({"open":true})", R"("seq":1)")}));
    auto* content = driver.find("wide")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(content); }));
    auto* window = GTK_WIDGET(driver.window());
    graphene_rect_t bounds;
    // Being mapped does not mean being in place, so the wait goes on until both sides of the
    // content lie within the window.
    ASSERT_TRUE(driver.wait_for([&] {
      return gtk_widget_compute_bounds(content, window, &bounds) && bounds.origin.x >= 0 &&
             bounds.origin.x + bounds.size.width <= gtk_widget_get_width(window);
    })) << bounds.origin.x
        << " + " << bounds.size.width;
    // Opening the popover and moving it inside the window must not report a close.
    EXPECT_TRUE(driver.events("close").empty());

    // A refused act names the node by its id. The Escape below goes through the driver's key
    // presses instead.
    EXPECT_EQ(driver.act("sheet", "key", {{"key", "Enter"}}), "sheet does not know the act key");
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("close").size() == 1; }));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(button); }));
  });
}

// A list of choices that stands in the Tab order at its anchor, as a picker of senders between
// two fields does: Tab and Shift+Tab in it close it and go on from the anchor, forward or back.
// Without "tab": "onward", Tab stays among the popover's own controls, and Escape then closes it
// with the keyboard back on the anchor.
TEST(PopoverKind, WithTabOnwardTabAndShiftTabCloseItAndGoOnFromItsAnchor) {
  run_application([] {
    struct Case {
      const char* tab;
      const char* keys;
      const char* next;
    };
    for (const auto [tab, keys, next] :
         {Case{"onward", "Tab", "subject"}, Case{"onward", "shift+Tab", "to"},
          Case{"none", "Tab Escape", "from"}}) {
      SCOPED_TRACE(std::format("{} {}", tab, keys));
      WindowDriver driver(400, 300);
      // The fields stand in the order To, From, Subject, with the popover anchored to From. Going
      // on from the anchor thus leads to Subject, and going back leads to To.
      driver.apply(ops_of(
          {kRootOp, create_op(1, 0, "column", "{}"),
           create_op(2, 1, "text-field", R"({"label":"To"})", R"("id":"to")"),
           create_op(3, 1, "button", R"({"label":"From"})", R"("id":"from")", 1),
           create_op(4, 1, "text-field", R"({"label":"Subject"})", R"("id":"subject")", 2),
           create_op(5, 0, "popover", std::format(R"({{"anchor":3,"open":false,"tab":"{}"}})", tab),
                     R"("events":["close"])", 1),
           create_op(6, 5, "button", R"({"label":"Home"})", R"("id":"home")")}));
      ASSERT_TRUE(driver.wait_shown());
      gtk_widget_grab_focus(driver.find("from")->inner.get());
      driver.apply(ops_of({set_op(5, R"({"open":true})", R"("seq":1)")}));
      // Opening moves the keyboard to Home, the popover's one control. The keys are sent after
      // that has happened, since before it they would act on the column.
      ASSERT_TRUE(
          driver.wait_for([&] { return nodes::holds_keyboard(driver.find("home")->inner.get()); }));
      ASSERT_TRUE(driver.press_keys(keys));
      // One close event is expected in each case, whether Tab, Shift+Tab or Escape ended it.
      EXPECT_TRUE(driver.wait_for([&] { return driver.events("close").size() == 1; }));
      EXPECT_TRUE(
          driver.wait_for([&] { return nodes::holds_keyboard(driver.find(next)->inner.get()); }));
    }
  });
}

TEST(PopoverKind, LosingItsAnchorClosesItWithACloseEvent) {
  run_application([] {
    WindowDriver driver(400, 300);
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(2, 1, "button", R"({"label":"More"})", R"("id":"more")"),
         create_op(3, 0, "popover", R"({"anchor":2,"open":false})", R"("events":["close"])", 1),
         create_op(4, 3, "text", R"({"text":"Details"})", R"("id":"details")")}));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(ops_of({set_op(3, R"({"open":true})", R"("seq":1)")}));
    auto* content = driver.find("details")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(content); }));
    // No node has the number 99, so the open popover is left without an anchor. It was not asked
    // to close, and the event tells the sender that it did.
    driver.apply(ops_of({set_op(3, R"({"anchor":99})")}));
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("close").size() == 1; }));
    EXPECT_FALSE(gtk_widget_get_mapped(content));
  });
}

TEST(PopoverKind, OnAnAnchorLowInTheWindowAnAutoSideOpensAbove) {
  run_application([] {
    WindowDriver driver(400, 300);
    // The text above takes the spare height, which pushes the button to the bottom of the window
    // and leaves no room below it.
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "text", R"({"text":"Inbox","grow":1})"),
                create_op(3, 1, "button", R"({"label":"Labels"})", R"("id":"labels")", 1),
                create_op(4, 0, "popover", R"({"anchor":3,"open":false,"side":"auto"})", "", 1),
                create_op(5, 4, "text", R"({"text":"Work"})", R"("id":"work")")}));
    ASSERT_TRUE(driver.wait_shown());
    gtk_widget_grab_focus(driver.find("labels")->inner.get());
    driver.apply(ops_of({set_op(4, R"({"open":true})", R"("seq":1)")}));
    // The popover has no id, so it is reached as the parent of the text inside it.
    auto* popover = GTK_POPOVER(driver.find("work")->parent->inner.get());
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
    EXPECT_EQ(gtk_popover_get_position(popover), GTK_POS_TOP);
  });
}

// Above a low anchor the room is short: a tall picture that scales down shrinks into it, and a
// column of a fixed height is held to it.
TEST(PopoverKind, AnAutoSideFitsTallPicturesAndFixedHeightsIntoItsRoom) {
  // Declared outside the application's run, so the folder and its picture last until the run has
  // ended.
  platform::TempDir folder;
  write_file(folder / "tall.png", png(100, 600, 0x3b6fd8ff));
  // Quoted as a JSON string, since the path is placed in the image's props without further quotes.
  auto tall = nodes::quoted_json((folder / "tall.png").string());
  run_application([&] {
    WindowDriver driver(400, 300);
    // The picture is 600 high and the column 500, while the window is 300, so neither can fit at
    // its own size.
    driver.apply(ops_of(
        {R"({"op":"design","mode":"native","metrics":{"values":{"height.tall":500}}})", kRootOp,
         create_op(1, 0, "column", "{}"), create_op(2, 1, "text", R"({"text":"Inbox","grow":1})"),
         create_op(3, 1, "button", R"({"label":"Labels"})", "", 1),
         create_op(4, 0, "popover", R"({"anchor":3,"open":false,"side":"auto"})", "", 1),
         create_op(5, 4, "text", R"({"text":"Cover"})"),
         create_op(6, 4, "image", std::format(R"({{"source":{},"fit":"scale-down"}})", tall),
                   R"("id":"cover")", 1),
         create_op(7, 0, "popover", R"({"anchor":3,"open":false,"side":"auto"})", "", 2),
         create_op(8, 7, "column", R"({"height":"tall"})", R"("id":"pane")"),
         create_op(9, 8, "text", R"({"text":"Notes"})")}));
    ASSERT_TRUE(driver.wait_shown());
    // The popover's child is a scrolled window, and its greatest content height is the room that
    // the popover has worked out for its content.
    auto room_of = [](nodes::Node* content) {
      auto* scroller = gtk_popover_get_child(GTK_POPOVER(content->parent->inner.get()));
      return gtk_scrolled_window_get_max_content_height(GTK_SCROLLED_WINDOW(scroller));
    };

    driver.apply(ops_of({set_op(4, R"({"open":true})", R"("seq":1)")}));
    auto* cover = driver.find("cover");
    auto* frame = cover->inner.get();
    auto* box = cover->parent->container.get();
    // Heights of zero are ruled out, as they would meet the limit before any layout has taken
    // place.
    ASSERT_TRUE(driver.wait_for([&] {
      int room = room_of(cover);
      return room > 0 && gtk_widget_get_height(frame) > 0 && gtk_widget_get_height(box) <= room;
    }));
    EXPECT_LT(room_of(cover), 300);
    // The picture has to use the room and not merely fit into it: with a room of 200, it must be
    // more than 100 high.
    EXPECT_GT(gtk_widget_get_height(frame), room_of(cover) / 2);

    // One batch closes the first popover and opens the second, which has the same anchor.
    driver.apply(ops_of({set_op(4, R"({"open":false})", R"("seq":2)"),
                         set_op(7, R"({"open":true})", R"("seq":1)")}));
    auto* pane = driver.find("pane");
    ASSERT_TRUE(driver.wait_for([&] { return room_of(pane) > 0; }));
    int height = 0;
    // The height asked of GTK is the room itself, no longer the 500 of the design.
    gtk_widget_get_size_request(pane->outer.get(), nullptr, &height);
    EXPECT_EQ(height, room_of(pane));
  });
}

// A scrolled part capped at a share of the window gives way in a popover with too little room
// under its place, one held to its room on the side of its anchor or one that floats over the
// window: what follows it stays in sight, within the window.
TEST(PopoverKind, ACappedScrollGivesWayToTheLineAfterItInTheRoom) {
  // The two forms are spliced into the same props, one with an anchor and an automatic side, the
  // other with a scrim and no anchor.
  for (std::string_view placing : {R"("anchor":2,"side":"auto")", R"("scrim":true)"}) {
    SCOPED_TRACE(placing);
    run_application([placing] {
      WindowDriver driver(400, 300);
      std::string batch = ops_of(
          {R"({"op":"design","mode":"native","metrics":{"values":{"popover.window-top":88}}})",
           kRootOp, create_op(1, 0, "column", "{}"),
           create_op(2, 1, "button", R"({"label":"Go to"})"),
           create_op(3, 0, "popover", std::format(R"({{{},"open":false}})", placing),
                     R"("id":"palette")", 1),
           create_op(4, 3, "text", R"({"text":"Find"})"),
           create_op(5, 3, "scroll", R"({"max-height-fraction":0.9})", R"("id":"places")", 1),
           create_op(6, 3, "text", R"({"text":"Hints"})", R"("id":"hints")", 2)});
      // The batch is the text of a JSON array. Taking off its closing bracket lets forty more ops
      // be appended, each after a comma, before the bracket is put back on applying it.
      batch.pop_back();
      // Forty lines make the scroll far taller than the window, so its cap comes into play. At 0.9
      // of a height of 300 that cap is 270, which leaves 30 for the lines above and below it.
      for (int i = 0; i < 40; ++i) {
        batch +=
            "," + create_op(100 + i, 5, "text", std::format(R"({{"text":"Place {}"}})", i), "", i);
      }
      driver.apply(batch + "]");
      ASSERT_TRUE(driver.wait_shown());
      driver.apply(ops_of({set_op(3, R"({"open":true})", R"("seq":1)")}));
      auto* window = GTK_WIDGET(driver.window());
      auto* hints = driver.find("hints")->outer.get();
      auto* popover = GTK_POPOVER(driver.find("palette")->inner.get());
      graphene_rect_t place, seen;
      EXPECT_TRUE(driver.wait_for([&] {
        // Where the hints are, in the window and in what the popover shows.
        auto* shown = gtk_popover_get_child(popover);
        // Two conditions are needed: the hints may lie within the window and still be cut off by
        // the popover's own scroller. The half pixel allows for rounding in the layout.
        return gtk_widget_get_height(hints) > 0 &&
               gtk_widget_compute_bounds(hints, window, &place) &&
               gtk_widget_compute_bounds(hints, shown, &seen) &&
               place.origin.y + place.size.height <= gtk_widget_get_height(window) &&
               seen.origin.y + seen.size.height <= gtk_widget_get_height(shown) + 0.5;
      })) << place.origin.y + place.size.height
          << " in the window, " << seen.origin.y + seen.size.height << " in the popover";
      // The scroll must give way without vanishing, or the hints would fit at the cost of the
      // places.
      EXPECT_GT(gtk_widget_get_height(driver.find("places")->outer.get()), 20);
    });
  }
}

// The first label under the widget that shows the text.
GtkWidget* find_label(GtkWidget* widget, std::string_view text) {
  // Tests the widget itself before its children, going down each branch in turn, so the first
  // match in tree order wins. Null means that no label below the widget has exactly this text.
  if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget))) return widget;
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = find_label(child, text)) return found;
  }
  return nullptr;
}

// A menu of rows that do not scroll, as a sender picker builds it.
TEST(PopoverKind, AMenuOfRowsIsAsWideAsItsEntries) {
  run_application([] {
    WindowDriver driver(700, 400);
    // The template is made once for each inserted row: item 6 holds row 7, whose texts 8 and 9
    // take the fields "name" and "address". The two inserts give rows of different widths.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(2, 1, "button", R"({"label":"From"})", R"("id":"from")"),
         create_op(3, 0, "popover", R"({"anchor":2,"open":false,"align":"start"})", "", 1),
         create_op(4, 3, "column", R"({"max-width":"popover"})"),
         create_op(
             5, 4, "list",
             R"({"scrolls":false,"row-variant":"menu","separators":false,"surface":false})",
             R"("id":"senders","template":[{"node":6,"index":0,"kind":"item","props":{},"template":[{"node":7,"index":0,"kind":"row","props":{},"template":[{"node":8,"index":0,"kind":"text","id":"name","props":{"text":{"field":"name"}}},{"node":9,"index":1,"kind":"text","props":{"text":{"field":"address"}}}]}]}])"),
         R"({"op":"insert","node":5,"index":0,"key":"a","row":{"name":"Person at home","address":"person@example.com"}})",
         R"({"op":"insert","node":5,"index":1,"key":"b","row":{"name":"Person at work","address":"person@work.example.com"}})"}));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(ops_of({set_op(3, R"({"open":true})", R"("seq":1)")}));
    // The list's parent is the column, and the column's parent is the popover.
    auto* popover = driver.find("senders")->parent->parent;
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(popover->inner.get()); }));
    // Every entry gets its whole width rather than wrapping: the menu is as wide as its widest.
    for (const auto* name : {"Person at home", "person@work.example.com"}) {
      // The name comes from the first row and the longer address from the second. A label that is
      // not mapped yet has no settled width, so the wait goes on; after that, a width below the
      // natural one would mean that the text wraps or is cut.
      ASSERT_TRUE(driver.wait_for([&] {
        auto* label = find_label(popover->inner.get(), name);
        if (label == nullptr || !gtk_widget_get_mapped(label)) return false;
        int natural = 0;
        gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr,
                           nullptr);
        return gtk_widget_get_width(label) >= natural;
      })) << name;
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
