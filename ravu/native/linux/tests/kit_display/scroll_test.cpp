#include <algorithm>
#include <cmath>
#include <format>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

namespace ravu::native::testing {
namespace {

// A growing scroll node with `rows` lines of text, numbered from node 10.
std::string scroller(std::string_view props, int rows) {
  std::string ops =
      std::format(R"([{},{})", kRootOp, create_op(1, 0, "scroll", props, R"("id":"feed")"));
  for (int i = 0; i < rows; ++i) {
    ops +=
        "," + create_op(10 + i, 1, "text", std::format(R"({{"text":"Line {}"}})", i), "", 100 + i);
  }
  return ops + "]";
}

GtkAdjustment* adjustment(nodes::Node* node) {
  return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(node->inner.get()));
}

double value(nodes::Node* node) { return gtk_adjustment_get_value(adjustment(node)); }
double bottom(nodes::Node* node) {
  auto* a = adjustment(node);
  return gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a);
}

bool settle(WindowDriver& driver) {
  return driver.wait_for([] { return false; }, std::chrono::milliseconds(150));
}

// A bottom start scroll node of `rows` lines, shown and settled once it overflows by `overflow`;
// nothing when it did not.
nodes::Node* shown_from_end(WindowDriver& driver, int rows, double overflow) {
  driver.apply(scroller(R"({"start":"end","grow":true})", rows));
  if (!driver.wait_shown()) return nullptr;
  auto* feed = driver.find("feed");
  if (feed == nullptr || !driver.wait_for([&] { return bottom(feed) > overflow; })) return nullptr;
  settle(driver);
  return feed;
}

// A field of `kind` put at the top of the scroll node (node 5, first of its children), settled.
nodes::Node* field_above(WindowDriver& driver, std::string_view kind, std::string_view props,
                         std::string_view id) {
  driver.apply(
      std::format("[{}]", create_op(5, 1, kind, props, std::format(R"("id":"{}")", id), 0)));
  settle(driver);
  return driver.find(id);
}

// Whether the widget lies whole within the scroll node's view.
::testing::AssertionResult in_sight(nodes::Node* feed, GtkWidget* widget) {
  graphene_rect_t place;
  if (!gtk_widget_compute_bounds(widget, feed->container.get(), &place))
    return ::testing::AssertionFailure() << "the widget has no place in the view";
  const double top = value(feed), end = top + gtk_adjustment_get_page_size(adjustment(feed));
  if (top <= place.origin.y + 1 && end >= place.origin.y + place.size.height - 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the view shows " << top << " to " << end << ", the widget lies from " << place.origin.y
         << " to " << place.origin.y + place.size.height;
}

// Children that carry their own ids are found and scrolled like any others, from either edge.
TEST(Scroll, ANodeWhoseChildrenHaveIdsScrollsAndAnswers) {
  for (std::string_view props : {R"({"grow":true})", R"({"reset-on":"inbox","grow":true})",
                                 R"({"start":"end","grow":true})"}) {
    SCOPED_TRACE(props);
    run_application([props] {
      WindowDriver driver;
      std::string ops =
          std::format(R"([{},{})", kRootOp, create_op(1, 0, "scroll", props, R"("id":"feed")"));
      for (int i = 0; i < 60; ++i) {
        ops += "," + create_op(10 + i, 1, "text", std::format(R"({{"text":"Line {}"}})", i),
                               std::format(R"("id":"line-{}")", i), 100 + i);
      }
      driver.apply(ops + "]");
      ASSERT_TRUE(driver.wait_shown());
      auto* feed = driver.find("feed");
      settle(driver);
      double before = value(feed);
      double dy = before > 0 ? -150 : 150;
      EXPECT_EQ(driver.act("feed", "scroll", json::Object{{"dy", dy}}), std::nullopt);
      EXPECT_NEAR(value(feed), before + dy, 1.0);
      EXPECT_NE(driver.find("line-59"), nullptr);
    });
  }
}

TEST(Scroll, ABottomStartNodeFollowsNewContentAndHoldsTheViewOnceScrolledAway) {
  run_application([] {
    WindowDriver driver;
    auto* feed = shown_from_end(driver, 40, 100);
    ASSERT_NE(feed, nullptr);
    EXPECT_NEAR(value(feed), bottom(feed), 1.0);

    std::string more = "[";
    for (int i = 0; i < 10; ++i) {
      more += (i ? "," : "") +
              create_op(60 + i, 1, "text", std::format(R"({{"text":"New {}"}})", i), "", 200 + i);
    }
    driver.apply(more + "]");
    settle(driver);
    EXPECT_NEAR(value(feed), bottom(feed), 1.0);

    EXPECT_EQ(driver.act("feed", "scroll", json::Object{{"dy", -200}}), std::nullopt);
    settle(driver);
    double held = value(feed);
    std::string above = "[";
    for (int i = 0; i < 10; ++i) {
      above += (i ? "," : "") +
               create_op(80 + i, 1, "text", std::format(R"({{"text":"Old {}"}})", i), "", i);
    }
    driver.apply(above + "]");
    settle(driver);
    // The content under the view stayed: the view moved down by the height added above.
    EXPECT_GT(value(feed), held + 50);
    EXPECT_LT(value(feed), bottom(feed) - 100);
  });
}

// A bottom start scroll node (reset point "a") of 60 lines numbered from node 10, under a
// section's gap of 12, the lines in `marked` marked "keeps-top"; shown, or nothing.
nodes::Node* marked_feed(WindowDriver& driver, std::initializer_list<int> marked) {
  std::string ops = std::format(
      R"([{},{},{})", R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12}}})",
      kRootOp,
      create_op(1, 0, "scroll", R"({"start":"end","reset-on":"a","grow":true})", R"("id":"feed")"));
  for (int i = 0; i < 60; ++i) {
    ops += "," + create_op(10 + i, 1, "text",
                           std::format(R"({{"text":"Line {}","keeps-top":{}}})", i,
                                       std::ranges::contains(marked, i)),
                           "", 100 + i);
  }
  driver.apply(ops + "]");
  return driver.wait_shown() ? driver.find("feed") : nullptr;
}

// The top of line `i` of a feed of lines, in its content.
double top_of(nodes::Node* feed, int i) {
  auto* line = gtk_widget_get_first_child(feed->container.get());
  for (int n = 0; n < i; ++n) line = gtk_widget_get_next_sibling(line);
  graphene_rect_t place;
  return gtk_widget_compute_bounds(line, feed->container.get(), &place) ? place.origin.y : -1.0;
}

// A bottom start node stops short of the top of the node marked "keeps-top", a section's gap above
// it, and goes back there when its reset point changes; a mark near the end leaves it at the end.
TEST(Scroll, ABottomStartNodeKeepsTheTopOfItsMarkedNodeInSight) {
  run_application([] {
    WindowDriver driver;
    auto* feed = marked_feed(driver, {30});
    ASSERT_NE(feed, nullptr);
    const auto top_of = [&](int i) { return testing::top_of(feed, i); };
    ASSERT_TRUE(driver.wait_for([&] { return std::abs(value(feed) - (top_of(30) - 12)) < 1; }))
        << value(feed) << " " << top_of(30);
    ASSERT_GT(bottom(feed), value(feed) + 100);

    EXPECT_EQ(driver.act("feed", "scroll", json::Object{{"dy", 150}}), std::nullopt);
    driver.apply(R"([{"op":"set","node":1,"props":{"start":"end","reset-on":"b","grow":true}}])");
    EXPECT_TRUE(driver.wait_for([&] { return std::abs(value(feed) - (top_of(30) - 12)) < 1; }))
        << value(feed);

    driver.apply(R"([{"op":"set","node":40,"props":{"text":"Line 30","keeps-top":false}},)"
                 R"({"op":"set","node":68,"props":{"text":"Line 58","keeps-top":true}},)"
                 R"({"op":"set","node":1,"props":{"start":"end","reset-on":"c","grow":true}}])");
    settle(driver);
    EXPECT_NEAR(value(feed), bottom(feed), 1.0);
  });
}

// Of two marked nodes the higher decides where the node starts, as long as it is marked; unmarked,
// the other one does again.
TEST(Scroll, OfSeveralMarkedNodesTheHighestKeepsItsTopInSight) {
  run_application([] {
    WindowDriver driver;
    auto* feed = marked_feed(driver, {30, 12});
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(driver.wait_for([&] {
      return std::abs(value(feed) - (top_of(feed, 12) - 12)) < 1;
    })) << value(feed)
        << " " << top_of(feed, 12);

    driver.apply(R"([{"op":"set","node":22,"props":{"text":"Line 12","keeps-top":false}},)"
                 R"({"op":"set","node":1,"props":{"start":"end","reset-on":"b","grow":true}}])");
    EXPECT_TRUE(driver.wait_for([&] {
      return std::abs(value(feed) - (top_of(feed, 30) - 12)) < 1;
    })) << value(feed)
        << " " << top_of(feed, 30);
  });
}

// A field that takes the focus as it is shown above the view of a bottom start node is brought
// into sight once it is laid out, and the node stays there rather than going back to its end.
TEST(Scroll, AFieldThatTakesTheFocusAsItIsShownIsScrolledIntoSight) {
  run_application([] {
    WindowDriver driver;
    auto* feed = shown_from_end(driver, 120, 300);
    ASSERT_NE(feed, nullptr);
    ASSERT_NEAR(value(feed), bottom(feed), 1.0);
    auto* field = field_above(driver, "text-field", R"({"autofocus":true})", "name");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(gtk_widget_has_focus(field->inner.get()) ||
                gtk_widget_is_ancestor(gtk_root_get_focus(gtk_widget_get_root(field->inner.get())),
                                       field->inner.get()));
    EXPECT_TRUE(in_sight(feed, field->outer.get()));
  });
}

// An address field that the keys focus comes into sight whole: its frame around the chips and the
// text, not only the line where the text sits.
TEST(Scroll, AnAddressFieldThatTakesTheFocusIsScrolledIntoSightWithItsFrame) {
  run_application([] {
    WindowDriver driver;
    auto* feed = shown_from_end(driver, 120, 300);
    ASSERT_NE(feed, nullptr);
    auto* field =
        field_above(driver, "token-field", R"({"label":"To","text":"ann@example.org"})", "to");
    ASSERT_NE(field, nullptr);
    GtkWidget* frame = field->inner.get();
    while (frame != nullptr && !kinds::is_entry_frame(frame)) frame = gtk_widget_get_parent(frame);
    ASSERT_NE(frame, nullptr);
    gtk_adjustment_set_value(adjustment(feed), bottom(feed));
    settle(driver);
    gtk_widget_grab_focus(field->inner.get());
    settle(driver);
    EXPECT_TRUE(in_sight(feed, frame));
  });
}

// A row of 16 tabs, "tab0" to "tab15", in a horizontal scroll node "tabs" that fades both edges
// by 24 pixels, shown and settled; none when it did not show.
nodes::Node* faded_tabs(WindowDriver& driver) {
  std::string ops = std::format(
      R"([{},{},{},{})",
      R"({"op":"design","mode":"native","metrics":{"values":{"fade.length":24}}})", kRootOp,
      create_op(1, 0, "scroll",
                R"({"orientation":"horizontal","scrollbar":false,"edge-fade":"both"})",
                R"("id":"tabs")"),
      create_op(2, 1, "row", "{}", ""));
  for (int i = 0; i < 16; ++i) {
    ops += "," + create_op(10 + i, 2, "button", std::format(R"({{"label":"Tab number {}"}})", i),
                           std::format(R"("id":"tab{}")", i), i);
  }
  driver.apply(ops + "]");
  if (!driver.wait_shown()) return nullptr;
  settle(driver);
  return driver.find("tabs");
}

// How far along the row of tabs its view is scrolled.
GtkAdjustment* along(nodes::Node* tabs) {
  return gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(tabs->inner.get()));
}

// A row of tabs wider than its faded horizontal view keeps in sight the tab marked "in-view",
// clear of the fade, wherever the mark moves, and the tab that takes the keyboard.
TEST(Scroll, AHorizontalViewKeepsItsMarkedAndItsFocusedControlInSight) {
  run_application([] {
    WindowDriver driver;
    auto* tabs = faded_tabs(driver);
    ASSERT_NE(tabs, nullptr);
    auto* across = along(tabs);
    const double page = gtk_adjustment_get_page_size(across);
    ASSERT_GT(gtk_adjustment_get_upper(across), 2 * page);
    ASSERT_EQ(gtk_adjustment_get_value(across), 0);
    // Whether the tab lies wholly in the view, clear of the fade on a side where more follows.
    const auto seen = [&](int i) {
      graphene_rect_t place;
      if (!gtk_widget_compute_bounds(driver.find(std::format("tab{}", i))->outer.get(),
                                     tabs->container.get(), &place)) {
        return false;
      }
      const double start = gtk_adjustment_get_value(across);
      const double end = start + page;
      const double lead = start > 0.5 ? 24 : 0;
      const double trail = end < gtk_adjustment_get_upper(across) - 0.5 ? 24 : 0;
      return place.origin.x >= start + lead - 0.5 &&
             place.origin.x + place.size.width <= end - trail + 0.5;
    };
    for (int i : {9, 15, 0, 6}) {
      SCOPED_TRACE(i);
      driver.apply(std::format(
          R"([{{"op":"set","node":{},"props":{{"label":"Tab number {}","in-view":true}}}}])",
          10 + i, i));
      EXPECT_TRUE(driver.wait_for([&] { return seen(i); })) << gtk_adjustment_get_value(across);
      driver.apply(std::format(
          R"([{{"op":"set","node":{},"props":{{"label":"Tab number {}","in-view":false}}}}])",
          10 + i, i));
    }
    for (int i : {12, 2}) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(gtk_widget_grab_focus(driver.find(std::format("tab{}", i))->inner.get()));
      EXPECT_TRUE(driver.wait_for([&] { return seen(i); })) << gtk_adjustment_get_value(across);
    }
  });
}

// A faded row of tabs wider than its view is in the pointer's reach. A press in the room that a
// tab gave way in at the end brings that tab into the view whole, rather than pressing it unseen;
// and a plain wheel moves the view along, down towards its end and up back to its start, so a
// mouse without a horizontal wheel reaches every tab.
TEST(Scroll, AFadedRowOfTabsIsInThePointersReach) {
  run_application([] {
    WindowDriver driver;
    auto* tabs = faded_tabs(driver);
    ASSERT_NE(tabs, nullptr);
    auto* view = tabs->inner.get();
    auto* across = along(tabs);
    ASSERT_EQ(gtk_adjustment_get_value(across), 0);
    const double width = gtk_widget_get_width(view), y = gtk_widget_get_height(view) / 2.0;
    // The tab that crosses the end of the view.
    int crossing = -1;
    for (int i = 0; i < 16 && crossing < 0; ++i) {
      graphene_rect_t at;
      ASSERT_TRUE(
          gtk_widget_compute_bounds(driver.find(std::format("tab{}", i))->outer.get(), view, &at));
      if (at.origin.x < width - 6 && at.origin.x + at.size.width > width + 1) crossing = i;
    }
    ASSERT_GE(crossing, 0);
    bool pressed = false;
    auto clicked =
        gtk::Connection::connect(driver.find(std::format("tab{}", crossing))->inner.get(),
                                 "clicked", [&pressed](GtkButton*) { pressed = true; });
    ASSERT_TRUE(click_at(driver, view, width - 4, y));
    const auto whole = [&] {
      graphene_rect_t at;
      return gtk_widget_compute_bounds(driver.find(std::format("tab{}", crossing))->outer.get(),
                                       view, &at) &&
             at.origin.x >= 0 && at.origin.x + at.size.width <= width;
    };
    EXPECT_TRUE(driver.wait_for(whole)) << gtk_adjustment_get_value(across);
    settle(driver);
    EXPECT_FALSE(pressed);

    gtk_adjustment_set_value(across, 0);
    settle(driver);
    const double x = width / 2;
    // The pointer moves a pixel between turns: a move to where it already is never ends.
    ASSERT_TRUE(click_at(driver, view, x, y, 5));
    ASSERT_TRUE(click_at(driver, view, x + 1, y, 5));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_value(across) > 20; }))
        << gtk_adjustment_get_value(across);
    for (int turn = 0; turn < 6; ++turn) ASSERT_TRUE(click_at(driver, view, x + turn % 2, y, 4));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_value(across) == 0; }))
        << gtk_adjustment_get_value(across);
  });
}

// A vertical view brings a line into sight as it becomes marked "in-view", and lets the view be
// scrolled away from it while the mark stays; marked again after a pause, it comes back.
TEST(Scroll, AVerticalViewShowsALineAsItBecomesMarked) {
  run_application([] {
    WindowDriver driver;
    std::string ops = std::format(R"([{},{})", kRootOp,
                                  create_op(1, 0, "scroll", R"({"grow":true})", R"("id":"feed")"));
    for (int i = 0; i < 80; ++i) {
      ops += "," + create_op(10 + i, 1, "text", std::format(R"({{"text":"Line {}"}})", i),
                             i == 50 ? R"("id":"marked")" : "", i);
    }
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* feed = driver.find("feed");
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(driver.wait_for([&] { return bottom(feed) > 200; }));
    settle(driver);
    ASSERT_EQ(value(feed), 0);
    const auto mark = [&](bool marked, std::string_view words) {
      driver.apply(std::format(R"([{{"op":"set","node":60,"props":{{"text":"{}","in-view":{}}}}}])",
                               words, marked));
    };
    GtkWidget* line = driver.find("marked")->outer.get();
    mark(true, "Line 50");
    EXPECT_TRUE(driver.wait_for([&] { return in_sight(feed, line); })) << in_sight(feed, line);

    gtk_adjustment_set_value(adjustment(feed), 0);
    mark(true, "Line 50, changed");
    settle(driver);
    EXPECT_EQ(value(feed), 0) << "the view was pulled back to a line marked before";

    mark(false, "Line 50");
    mark(true, "Line 50");
    EXPECT_TRUE(driver.wait_for([&] { return in_sight(feed, line); })) << in_sight(feed, line);
  });
}

// A faded row of tabs wider than its view draws only whole tabs: one that crosses an edge beyond
// which more follows is left out whole, at the end and, scrolled along, at the start, while the
// tabs within the view are drawn.
TEST(Scroll, AHorizontalFadedViewDrawsNoTabCutAtItsEdge) {
  run_application([] {
    WindowDriver driver;
    auto* tabs = faded_tabs(driver);
    ASSERT_NE(tabs, nullptr);
    auto* frame = tabs->outer.get();
    while (frame != nullptr && gtk_widget_get_parent(tabs->inner.get()) != frame) {
      frame = gtk_widget_get_first_child(frame);
    }
    ASSERT_NE(frame, nullptr);
    auto* across = along(tabs);
    const int width = gtk_widget_get_width(frame), height = gtk_widget_get_height(frame);
    // The tabs' spans across the frame as it is scrolled now.
    const auto place = [&](int i) {
      graphene_rect_t at;
      EXPECT_TRUE(
          gtk_widget_compute_bounds(driver.find(std::format("tab{}", i))->outer.get(), frame, &at));
      return at;
    };
    // Whether anything is drawn over the window's ground between the two columns of the frame,
    // the window's own edge aside.
    auto* window = GTK_WIDGET(gtk_widget_get_root(frame));
    graphene_rect_t shown;
    ASSERT_TRUE(gtk_widget_compute_bounds(frame, window, &shown));
    const auto inked = [&](const Pixels& pixels, float from, float to) {
      constexpr int kEdge = 6;
      const int x0 = static_cast<int>(shown.origin.x), y0 = static_cast<int>(shown.origin.y);
      const int left = std::max(kEdge - x0, static_cast<int>(std::ceil(from)));
      const int right = std::min(pixels.width - kEdge - x0, static_cast<int>(to));
      const double ground = pixels.fill(
          GRAPHENE_RECT_INIT(static_cast<float>(x0 + left), static_cast<float>(y0),
                             static_cast<float>(right - left), static_cast<float>(height)));
      for (int y = 0; y < height; ++y) {
        for (int x = left; x < right; ++x) {
          if (std::abs(pixels.at(x0 + x, y0 + y) - ground) > 0.01) return true;
        }
      }
      return false;
    };
    // How far the drawing strays from the window's ground between the two columns at most.
    const auto ink = [&](const Pixels& pixels, float from, float to) {
      const int x0 = static_cast<int>(shown.origin.x), y0 = static_cast<int>(shown.origin.y);
      const double ground =
          pixels.fill(GRAPHENE_RECT_INIT(static_cast<float>(x0) + from, static_cast<float>(y0),
                                         to - from, static_cast<float>(height)));
      double most = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = static_cast<int>(std::ceil(from)); x < static_cast<int>(to); ++x) {
          most = std::max(most, std::abs(pixels.at(x0 + x, y0 + y) - ground));
        }
      }
      return most;
    };
    // The span of tab i's words, its widest label, across the frame.
    const auto words = [&](int i) {
      graphene_rect_t widest{};
      const std::function<void(GtkWidget*)> look_in = [&](GtkWidget* at) {
        graphene_rect_t place;
        if (GTK_IS_LABEL(at) && gtk_widget_compute_bounds(at, frame, &place) &&
            place.size.width > widest.size.width) {
          widest = place;
        }
        for (auto* child = gtk_widget_get_first_child(at); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
          look_in(child);
        }
      };
      look_in(driver.find(std::format("tab{}", i))->outer.get());
      EXPECT_GT(widest.size.width, 0) << "tab " << i << " has no words";
      return widest;
    };
    // The tab that crosses an edge of the view, at the end (or at the start).
    const auto crossing = [&](bool at_end) {
      for (int i = 0; i < 16; ++i) {
        const auto at = place(i);
        const float start = at.origin.x, end = start + at.size.width;
        if (at_end ? start < width - 1 && end > width + 1 : start < -1 && end > 1) return i;
      }
      return -1;
    };
    for (const bool scrolled : {false, true}) {
      SCOPED_TRACE(scrolled ? "scrolled along" : "at the start");
      if (scrolled) {
        gtk_adjustment_set_value(across, gtk_adjustment_get_upper(across) / 3 + 7);
        settle(driver);
      }
      const auto pixels = drawn_pixels(window);
      std::vector<int> cut{crossing(true)};
      if (scrolled) cut.push_back(crossing(false));
      for (const int i : cut) {
        ASSERT_GE(i, 0) << "no tab crosses an edge";
        const auto at = place(i);
        EXPECT_FALSE(inked(pixels, at.origin.x, at.origin.x + at.size.width))
            << "tab " << i << " is drawn cut at the edge";
      }
      const auto whole = place(cut.front() - 1);
      EXPECT_TRUE(inked(pixels, whole.origin.x, whole.origin.x + whole.size.width))
          << "the tab before it is not drawn";
      // The fade falls on the tabs shown next to those left out, so that it still tells that
      // more follow: they fade out towards the edge.
      const float end = whole.origin.x + whole.size.width;
      EXPECT_LT(ink(pixels, end - 4, end - 1),
                ink(pixels, whole.origin.x + 1, whole.origin.x + 4) / 2)
          << "the tab before the end does not fade towards it";
      // Its words stay whole, drawn as strongly at their end as at their start: the fade falls
      // beyond them, on the room the tab leaves towards the edge.
      const auto said = words(cut.front() - 1);
      const float said_end = said.origin.x + said.size.width;
      EXPECT_GT(ink(pixels, said_end - 6, said_end),
                0.9 * ink(pixels, said.origin.x, said.origin.x + 6))
          << "the words of the tab before the end fade out";
      if (scrolled) {
        const auto first_said = words(cut.back() + 1);
        EXPECT_GT(ink(pixels, first_said.origin.x, first_said.origin.x + 6),
                  0.9 * ink(pixels, first_said.origin.x + first_said.size.width - 6,
                            first_said.origin.x + first_said.size.width))
            << "the words of the tab after the start fade in";
      }
      if (scrolled) {
        const auto after = place(cut.back() + 1);
        const float start = after.origin.x, stop = start + after.size.width;
        EXPECT_LT(ink(pixels, start + 1, start + 4), ink(pixels, stop - 4, stop - 1) / 2)
            << "the tab after the start does not fade towards it";
      }
    }
    // Where leaving out the crossing tabs would leave nothing, or would leave out the current
    // tab, the tab is drawn, cut at the fade.
    const std::string wide(120, 'W');
    struct Case {
      const char* name;
      bool first_wide, second_wide, second_current;
      int drawn;  // the tab that must be drawn
    };
    for (const auto& [name, first_wide, second_wide, second_current, drawn] : {
             Case{"one tab wider than the view", true, false, false, 0},
             Case{"two tabs cut at the two edges", true, true, false, 1},
             Case{"the current tab cut at the edge", false, true, true, 1},
         }) {
      SCOPED_TRACE(name);
      driver.apply(std::format(R"([{{"op":"set","node":10,"props":{{"label":"{}"}}}},)"
                               R"({{"op":"set","node":11,"props":{{"label":"{}","in-view":{}}}}}])",
                               first_wide ? wide : "Tab number 0",
                               second_wide ? wide : "Tab number 1", second_current));
      settle(driver);
      // Both wide, the view is scrolled to the middle of the two, where they meet.
      const auto first = place(0);
      gtk_adjustment_set_value(across, second_wide && first_wide
                                           ? gtk_adjustment_get_value(across) + first.origin.x +
                                                 first.size.width - static_cast<float>(width) / 2
                                           : 0);
      settle(driver);
      const auto pixels = drawn_pixels(window);
      const auto at = place(drawn);
      ASSERT_TRUE(at.origin.x < width - 1 && at.origin.x + at.size.width > width + 1)
          << "tab " << drawn << " does not cross the end of the view";
      // Inside the tab, clear of the ink its neighbour's edge may spill and of the fade.
      EXPECT_TRUE(inked(pixels, std::max(at.origin.x, 0.0F) + 6, static_cast<float>(width) - 24))
          << "tab " << drawn << " is not drawn";
    }
  });
}

// Under "keep-focus" a field that a click focused, the keyboard coming from outside the node, is
// followed when rows added above it push it down, as one that the keys focused is.
TEST(Scroll, AKeepFocusNodeFollowsAClickedFieldThatNewRowsPushDown) {
  run_application([] {
    WindowDriver driver;
    // The keyboard starts on a button beside the scroll node, as on a side list.
    std::string ops = std::format(
        R"([{},{},{})", kRootOp, create_op(2, 0, "button", R"({"label":"Side"})", "", 0),
        create_op(1, 0, "scroll", R"({"keep-focus":true,"grow":true})", R"("id":"feed")", 1));
    for (int i = 0; i < 3; ++i) {
      ops += "," + create_op(10 + i, 1, "text", std::format(R"({{"text":"Line {}"}})", i), "", i);
    }
    driver.apply(ops + "," + create_op(5, 1, "text-field", "{}", R"("id":"name")", 1000) + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* feed = driver.find("feed");
    auto* field = driver.find("name");
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(field->inner.get()); }));
    settle(driver);
    ASSERT_TRUE(click_at(driver, field->inner.get(), 10, 10));
    ASSERT_TRUE(driver.wait_for([&] { return nodes::holds_keyboard(field->inner.get()); }));
    settle(driver);

    std::string above = "[";
    for (int i = 0; i < 200; ++i) {
      above += (i ? "," : "") +
               create_op(100 + i, 1, "text", std::format(R"({{"text":"New {}"}})", i), "", 3 + i);
    }
    driver.apply(above + "]");
    settle(driver);
    graphene_rect_t place;
    ASSERT_TRUE(gtk_widget_compute_bounds(field->outer.get(), feed->container.get(), &place));
    const double page = gtk_adjustment_get_page_size(adjustment(feed));
    ASSERT_GT(place.origin.y, page)
        << "the rows added did not push the field out of the first page";
    EXPECT_LE(value(feed), place.origin.y + 1);
    EXPECT_GE(value(feed) + page, place.origin.y + place.size.height - 1);
  });
}

TEST(Scroll, AChangedResetPointReturnsToTheStartEdgeAndTheSameOneDoesNot) {
  run_application([] {
    WindowDriver driver;
    driver.apply(scroller(R"({"reset-on":"inbox","grow":true})", 60));
    ASSERT_TRUE(driver.wait_shown());
    auto* feed = driver.find("feed");
    settle(driver);
    EXPECT_EQ(value(feed), 0);
    EXPECT_EQ(driver.act("feed", "scroll", json::Object{{"dy", 150}}), std::nullopt);
    EXPECT_EQ(value(feed), 150);
    driver.apply(R"([{"op":"set","node":1,"props":{"reset-on":"inbox","grow":true}}])");
    EXPECT_EQ(value(feed), 150);
    driver.apply(R"([{"op":"set","node":1,"props":{"reset-on":"sent","grow":true}}])");
    EXPECT_EQ(value(feed), 0);

    EXPECT_EQ(driver.act("feed", "scroll", json::Object{{"dy", "10"}}), "scroll requires dy");
    EXPECT_EQ(driver.act("feed", "scroll"), "scroll requires dy");

    driver.apply(R"([{"op":"scroll-to-end","node":1}])");
    settle(driver);
    EXPECT_NEAR(value(feed), bottom(feed), 1.0);

    // Scrolling a line into view moves the least that shows it whole: to its top from below.
    driver.apply(R"([{"op":"scroll-into-view","node":30}])");
    settle(driver);
    graphene_rect_t line;
    auto* target = gtk_widget_get_first_child(feed->container.get());
    for (int i = 0; i < 20; ++i) target = gtk_widget_get_next_sibling(target);
    ASSERT_TRUE(gtk_widget_compute_bounds(target, feed->container.get(), &line));
    EXPECT_NEAR(value(feed), line.origin.y, 1.0);
  });
}

TEST(Scroll, TheGutterDecidesTheScrollbarAndTheEndMargin) {
  struct Case {
    std::string_view props;
    int margin;
    bool overlay;
  };
  const std::vector<Case> cases{{R"({})", 12, true},
                                {R"({"gutter":"auto"})", 0, false},
                                {R"({"gutter":"none"})", 0, true},
                                {R"({"scrollbar":false})", 0, true}};
  run_application([&] {
    for (const auto& c : cases) {
      WindowDriver driver;
      driver.apply(scroller(c.props, 3));
      auto* feed = driver.find("feed");
      EXPECT_EQ(gtk_widget_get_margin_end(feed->container.get()), c.margin) << c.props;
      EXPECT_EQ(gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(feed->inner.get())),
                c.overlay)
          << c.props;
    }
  });
}

TEST(Scroll, AnAutoGutterShowsAClassicScrollbarExactlyWhileTheContentOverflows) {
  run_application([] {
    WindowDriver driver;
    driver.apply(scroller(R"({"gutter":"auto","grow":true})", 2));
    ASSERT_TRUE(driver.wait_shown());
    auto* window = GTK_SCROLLED_WINDOW(driver.find("feed")->inner.get());
    auto policy = [&] {
      GtkPolicyType h, v;
      gtk_scrolled_window_get_policy(window, &h, &v);
      return v;
    };
    settle(driver);
    EXPECT_EQ(policy(), GTK_POLICY_EXTERNAL);
    std::string more = "[";
    for (int i = 0; i < 40; ++i) {
      more += (i ? "," : "") + create_op(60 + i, 1, "text", R"({"text":"More"})", "", 200 + i);
    }
    driver.apply(more + "]");
    EXPECT_TRUE(driver.wait_for([&] { return policy() == GTK_POLICY_ALWAYS; }));
  });
}

// An auto gutter without a scrollbar to show takes no room for one: a scroll capped at a height,
// over content shorter than that, asks for the content's height and no more.
TEST(Scroll, AnAutoGutterOverContentThatFitsAsksForTheContentsHeight) {
  run_application([] {
    WindowDriver driver;
    driver.apply(R"([{"op":"design","mode":"native","metrics":{"values":{"height.cap":400}}}])");
    driver.apply(scroller(R"({"gutter":"auto","max-height":"cap"})", 1));
    ASSERT_TRUE(driver.wait_shown());
    settle(driver);
    auto* feed = driver.find("feed");
    int content = 0, least = 0, asked = 0;
    gtk_widget_measure(feed->container.get(), GTK_ORIENTATION_VERTICAL, -1, nullptr, &content,
                       nullptr, nullptr);
    gtk_widget_measure(feed->outer.get(), GTK_ORIENTATION_VERTICAL, -1, &least, &asked, nullptr,
                       nullptr);
    ASSERT_GT(content, 0);
    EXPECT_EQ(asked, content);
    EXPECT_LE(least, content);
  });
}

// A scroll with a least height asks for all its content up to that height before it scrolls: a
// short content stands whole, a long one keeps the least, and neither asks for more.
TEST(Scroll, ALeastHeightKeepsTheContentWholeUpToIt) {
  run_application([] {
    for (int rows : {8, 60}) {
      SCOPED_TRACE(rows);
      WindowDriver driver;
      driver.apply(
          R"([{"op":"design","mode":"native","metrics":{"values":{"height.least":200}}}])");
      driver.apply(scroller(R"({"fit":"content","min-height":"least","gutter":"auto"})", rows));
      ASSERT_TRUE(driver.wait_shown());
      auto* feed = driver.find("feed");
      int content = 0, least = 0;
      gtk_widget_measure(feed->container.get(), GTK_ORIENTATION_VERTICAL, -1, nullptr, &content,
                         nullptr, nullptr);
      gtk_widget_measure(feed->outer.get(), GTK_ORIENTATION_VERTICAL, -1, &least, nullptr, nullptr,
                         nullptr);
      ASSERT_GT(content, 0);
      EXPECT_EQ(least, std::min(content, 200)) << "the content is " << content << " tall";
    }
  });
}

// The least height is that of the content at the width the scroll has: a text that stands on one
// line at its natural width but wraps over many in a narrow window keeps the whole least height.
TEST(Scroll, ALeastHeightFollowsTheContentWrappedAtTheScrollsWidth) {
  run_application([] {
    WindowDriver driver(240, 400);
    driver.apply(R"([{"op":"design","mode":"native","metrics":{"values":{"height.least":120}}}])");
    std::string words;
    for (int i = 0; i < 30; ++i) words += "a sentence that wraps ";
    driver.apply(ops_of(
        {kRootOp,
         create_op(1, 0, "scroll", R"({"fit":"content","min-height":"least"})", R"("id":"feed")"),
         create_op(2, 1, "text", std::format(R"({{"text":"{}"}})", words))}));
    ASSERT_TRUE(driver.wait_shown());
    auto* feed = driver.find("feed");
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(feed->outer.get()) > 0; }));
    settle(driver);
    int one_line = 0, wrapped = 0, least = 0;
    gtk_widget_measure(feed->container.get(), GTK_ORIENTATION_VERTICAL, -1, nullptr, &one_line,
                       nullptr, nullptr);
    gtk_widget_measure(feed->container.get(), GTK_ORIENTATION_VERTICAL,
                       gtk_widget_get_width(feed->outer.get()), nullptr, &wrapped, nullptr,
                       nullptr);
    ASSERT_LT(one_line, 120);
    ASSERT_GT(wrapped, 120);
    gtk_widget_measure(feed->outer.get(), GTK_ORIENTATION_VERTICAL, -1, &least, nullptr, nullptr,
                       nullptr);
    EXPECT_EQ(least, 120);
  });
}

// The overlay scrollbar comes up when the pointer moves over the view, and stays down when what
// lies under a pointer at rest changes: the motion that the window hands again there, for hover
// and the next press, is no move of the pointer.
TEST(Scroll, AnOverlayScrollbarStaysDownWhileThePointerRestsAsTheContentChangesUnderIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(scroller(R"({"grow":true})", 80));
    ASSERT_TRUE(driver.wait_shown());
    auto* feed = driver.find("feed");
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(driver.wait_for([&] { return bottom(feed) > 200; }));
    auto* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(feed->inner.get()));
    const auto shown = [bar] { return gtk_widget_get_opacity(bar) > 0; };

    ASSERT_TRUE(pointer_to(driver, feed->inner.get(), 20, 8));
    EXPECT_TRUE(driver.wait_for(shown)) << "a move of the pointer did not bring the scrollbar up";
    ASSERT_TRUE(driver.wait_for([&] { return !shown(); }, std::chrono::seconds(10)));

    // A block that takes the hover comes in at the top, under the pointer.
    driver.apply(ops_of({create_op(5, 1, "column", "{}", R"("id":"block","events":["hover"])", 0),
                         create_op(6, 5, "text", R"({"text":"New at the top"})")}));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("hover").empty(); }))
        << "the block under the pointer was never told of it";
    settle(driver);
    EXPECT_FALSE(shown()) << "the scrollbar came up for a pointer that did not move";
    EXPECT_EQ(value(feed), 0);
  });
}

}  // namespace
}  // namespace ravu::native::testing
