/*
 * Checks how the main window opens a message, from a list row or a notification, and how its
 * filter moves typed words between the list scope and the all-mail search. The tests call the
 * controller directly and read the result from the view's state straight after, without running
 * any of the tasks a call may have queued.
 */
#include <gtest/gtest.h>

#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::WindowTest;

class RowOpeningTest : public WindowTest {
 protected:
  // Writes the layout straight into the state instead of resizing a window. The size class is the
  // same either way, so tests differ only in `split`.
  MainView& window(bool split) {
    auto& view = open(local_parts());
    auto state = view.state();
    state->layout_split = split;
    state->size_class = "w1200";
    return view;
  }
};

TEST_F(RowOpeningTest, BesideTheListARowIsReadInOneColumnItIsOpenedAsThePage) {
  auto& split = window(true);
  // A page is already open, so an untouched value can be told from one that was never set.
  split.state()->page = "m9";
  split.open_row("m1");
  {
    auto state = split.state();
    EXPECT_EQ(state->aimed, "m1");
    EXPECT_EQ(state->reading, "m1");
    EXPECT_EQ(state->page, "m9") << "the reader follows the list; the open page stays";
  }
  split.state()->layout_split = false;
  split.open_row("m2");
  EXPECT_EQ(split.state()->page, "m2");
  split.open_page(std::nullopt);
  EXPECT_EQ(split.state()->page, std::nullopt);
}

TEST_F(RowOpeningTest, ANotificationsMessageOpensOnce) {
  auto& view = window(false);
  view.open_notification();
  EXPECT_EQ(view.state()->page, std::nullopt);
  app_->notification_target.set("m3");
  view.open_notification();
  EXPECT_EQ(view.state()->page, "m3");
  view.open_page(std::nullopt);
  // The page was closed just before, so a target still stored would open m3 again here.
  view.open_notification();
  EXPECT_EQ(view.state()->page, std::nullopt);
}

TEST_F(RowOpeningTest, TheFilterNarrowsTheListAndSearchesAllMailByItsTrimmedWords) {
  auto& view = window(true);
  view.state()->query = "";
  view.toggle_filter();
  {
    auto state = view.state();
    ASSERT_TRUE(state->filter_open);
    EXPECT_FALSE(state->search_all);
    EXPECT_EQ(state->saved_query, "");
  }
  view.filter_changed(" lease ");
  EXPECT_EQ(view.state()->within, " lease ") << "the list scope narrows by the words as typed";

  view.scope_selected("all");
  {
    auto state = view.state();
    EXPECT_TRUE(state->search_all);
    EXPECT_EQ(state->query, "lease");
    EXPECT_EQ(state->within, "");
  }
  // Emptying the words of an all-mail search brings the list back.
  view.filter_changed("  ");
  EXPECT_EQ(view.state()->query, "");

  view.scope_selected("list");
  // Back in the list scope the two typed spaces return untrimmed, though the search took them as
  // empty.
  EXPECT_EQ(view.state()->within, "  ");
  view.toggle_filter();
  EXPECT_FALSE(view.state()->filter_open);
}

TEST_F(RowOpeningTest, TheFilterStaysShutUnderADialog) {
  auto& view = window(true);
  view.show_help(true);
  view.toggle_filter();
  EXPECT_FALSE(view.state()->filter_open);
  view.show_help(false);
  view.open_search();
  view.open_search();
  EXPECT_TRUE(view.state()->filter_open) << "the search key only opens the filter";
}

}  // namespace
}  // namespace zarno::main_view
