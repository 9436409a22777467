/*
 * Checks what a list shows around its rows: a header, a footer, and the titles of its sections
 * with their pictures. The tests apply ops to node 1, the list, and then look at the GTK widgets
 * through its ListState. Layout, scrolling and picture loading take several frames, so most
 * results are waited for rather than read at once. Scroll positions come from the vertical
 * adjustment, whose upper end can move as more rows are measured.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/kit_pictures/files.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Node 1 must already exist as a list, since neither lookup is checked for null.
kinds::ListState& state_of(WindowDriver& driver) {
  return *kinds::list_state_if(*nodes::find_node(*driver.state(), 1));
}

// Joins the inserts with commas but adds no brackets, so the result can stand among other ops or
// be wrapped into a batch of its own. The start shifts index and key alike: rows(2, 5) inserts k5
// at 5 and k6 at 6.
std::string rows(int count, int from = 0) {
  std::string out;
  for (int i = from; i < from + count; ++i) {
    out += (out.empty() ? "" : ",") + insert_op(i, std::format("k{}", i), subject_row("s"));
  }
  return out;
}

TEST(ListHeaders, AHeaderScrollsWithTheRowsWhileThereAreAnyAndWaitsAboveTheEmptyTextOtherwise) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of({kRootOp, inbox_op(R"({"empty-text":"No mail"})"),
                         create_op(10, 1, "header", "{}", R"("id":"head")", 1),
                         create_op(11, 10, "text", R"({"text":"Pinned"})", R"("id":"pinned")")}));
    ASSERT_TRUE(driver.wait_shown());
    // The header's widget is fetched once, and the same pointer is checked under both parents, so
    // the list has to move this widget and not build another.
    auto* header = driver.find("head")->outer.get();
    auto* list_box = driver.find("inbox")->outer.get();
    auto* view = state_of(driver).view_widget();
    // Without rows the header is a direct child of the list's box, outside the scrolled view.
    EXPECT_EQ(gtk_widget_get_parent(header), list_box);
    EXPECT_TRUE(gtk_widget_get_visible(header));

    driver.apply("[" + rows(3) + "]");
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_is_ancestor(header, view); }));

    // Taking out all three rows in one batch must bring the header back out of the view.
    driver.apply(
        ops_of({R"({"op":"remove","node":1,"key":"k0"})", R"({"op":"remove","node":1,"key":"k1"})",
                R"({"op":"remove","node":1,"key":"k2"})"}));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_parent(header) == list_box; }));
  });
}

TEST(ListHeaders, AFooterFollowsTheLastRowAndTheInsetLeavesRoomBelowIt) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(
        ops_of({kRootOp, inbox_op("{}"), create_op(10, 1, "footer", "{}", R"("id":"foot")", 1),
                create_op(11, 10, "text", R"({"text":"That is all"})"), rows(40)}));
    ASSERT_TRUE(driver.wait_shown());
    auto& state = state_of(driver);
    auto* scroller = GTK_SCROLLED_WINDOW(state.scroller);
    auto* footer = driver.find("foot")->outer.get();
    auto* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
    auto footer_bottom = [&] {
      graphene_rect_t bounds;
      // A footer that can't be placed gives a value far below any height, which fails both the
      // "greater than" and the "near" checks.
      if (!gtk_widget_compute_bounds(footer, GTK_WIDGET(scroller), &bounds)) return -1e9;
      return double(bounds.origin.y + bounds.size.height);
    };
    // Goes to the end twice, because rows measured after the first jump can change the upper end,
    // and the second jump then lands on the corrected one.
    auto to_end = [&] {
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
      pump(std::chrono::milliseconds(50));
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
      pump(std::chrono::milliseconds(50));
    };
    // At more than twice the window's height the rows surely overflow, so the footer must start
    // out of view.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_upper(adjustment) > 600; }));
    int height = gtk_widget_get_height(GTK_WIDGET(scroller));
    EXPECT_GT(footer_bottom(), height);  // Below the view at the top of the rows.
    to_end();
    EXPECT_NEAR(footer_bottom(), height, 1);

    // The inset has to become part of the scrolled length: in a scroller 300 high the footer's
    // bottom then comes to rest at 244.
    kinds::list_inset(*driver.find("inbox"), 56);
    to_end();
    EXPECT_NEAR(footer_bottom(), height - 56, 1);
  });
}

// End from the top of a long list whose last rows stand in a section of their own leaves the
// keys on the last row, in sight. The title of that section, measured only on the way down,
// changed the height of the rows before the view's new place was seen, and the list, kept at
// the top, scrolled straight back up from under the keys.
TEST(ListHeaders, EndFromTheTopOfALongListWithSectionsLeavesTheKeysOnTheLastRowInSight) {
  constexpr int kRows = 3000;
  run_application([] {
    int frames = 0;  // Counted by the view's tick, for as long as the window lives.
    WindowDriver driver(480, 300);
    std::string ops = ops_of({kRootOp, inbox_op(R"({"section":{"field":"day"}})")});
    // Drops the closing bracket so that the inserts can be appended to the same batch; it is put
    // back when the ops are applied.
    ops.pop_back();
    // The last 40 rows, k2960 to k2999, form the section "Earlier", and those before them are all
    // "Today".
    for (int i = 0; i < kRows; ++i) {
      ops += "," + (insert_op(i, std::format("k{}", i),
                              std::format(R"({{"subject":"s{}","day":"{}"}})", i,
                                          i < kRows - 40 ? "Today" : "Earlier")));
    }
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* view = state_of(driver).view_widget();
    auto* root = gtk_widget_get_root(view);
    auto* down = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    // Grabbing the focus fails as long as the view can't take it, so it is tried until it
    // succeeds.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_grab_focus(view); }));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_upper(down) > 0; }));
    // A tick callback that continues also keeps the frame clock running, so the count goes on even
    // when nothing in the window changes.
    gtk_widget_add_tick_callback(
        view,
        +[](GtkWidget*, GdkFrameClock*, gpointer counted) -> gboolean {
          ++*static_cast<int*>(counted);
          return G_SOURCE_CONTINUE;
        },
        &frames, nullptr);

    ASSERT_TRUE(driver.press_keys("End"));
    // The last row has the keys, and keeps them in sight over the frames that follow.
    const auto last_in_sight = [&] {
      auto* focus = gtk_root_get_focus(root);
      // The focus must be on a widget inside the view, not on the view itself, and it must still
      // be mapped.
      if (focus == nullptr || !gtk_widget_get_mapped(focus) ||
          !gtk_widget_is_ancestor(focus, view)) {
        return false;
      }
      // True when the view stands at its end: with a page of 300 and an upper end of 90000, the
      // value must be at least 89699.5. The half pixel allows for rounding.
      return gtk_adjustment_get_value(down) + gtk_adjustment_get_page_size(down) >=
             gtk_adjustment_get_upper(down) - 0.5;
    };
    ASSERT_TRUE(driver.wait_for(last_in_sight));
    // Reaching the end once is not enough, as the view could still jump back, so ten more frames
    // pass before the same check is made again.
    const int reached = frames;
    ASSERT_TRUE(driver.wait_for([&] { return frames >= reached + 10; }));
    EXPECT_TRUE(last_in_sight()) << "the view scrolled to " << gtk_adjustment_get_value(down);
  });
}

// The section header of the title, with its picture mark.
struct SectionHeader {
  // Both stay null when no section has the title asked for; the widgets are borrowed from the
  // list.
  GtkWidget* box = nullptr;
  GtkWidget* mark = nullptr;
};

SectionHeader section_header(WindowDriver& driver, std::string_view title) {
  // Looks through the header widgets the list holds at this moment, so a result should be fetched
  // anew after the rows change.
  for (auto* header : state_of(driver).section_headers) {
    auto* box = gtk_list_header_get_child(header);
    auto* label = GTK_LABEL(g_object_get_data(G_OBJECT(box), "ravu-section-title"));
    if (gtk_label_get_text(label) == title) {
      return {box, GTK_WIDGET(g_object_get_data(G_OBJECT(box), "ravu-section-mark"))};
    }
  }
  return {};
}

TEST(ListHeaders, ASectionShowsThePictureOfItsFirstRowBeforeItsTitle) {
  // The folder is made outside both application runs because the ops name a file in it that each
  // run has to read.
  platform::TempDir folder;
  write_file(folder / "art.png", png(40, 40, 0xd8703bff));
  // The path comes back as a JSON string with its quotes, which is why the row below has none
  // around its placeholder.
  auto art = nodes::quoted_json((folder / "art.png").string());
  auto ops = ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"icon.small":16,"control.gap":6}}})",
       kRootOp, inbox_op(R"({"section":{"field":"day"},"section-image":{"field":"art"}})"),
       insert_op(0, "a", std::format(R"({{"subject":"Notes","day":"Ada","art":{}}})", art)),
       insert_op(1, "b", R"({"subject":"More notes","day":"Ada"})"),
       insert_op(2, "c", R"({"subject":"Compilers","day":"Grace","art":""})")});
  // Waits for two things, that the file has been read and that the 40 pixel picture has been laid
  // out at the 16 of "icon.small". It may be called before the section exists, hence the null
  // check.
  auto pictured = [](WindowDriver& driver) {
    auto ada = section_header(driver, "Ada");
    if (ada.mark == nullptr) return false;
    auto* picture = gtk_widget_get_first_child(ada.mark);
    return gtk_widget_has_css_class(picture, "ravu-image-read") &&
           gtk_widget_get_width(ada.mark) == 16 && gtk_widget_get_height(ada.mark) == 16;
  };
  run_application([&] {
    WindowDriver driver(480, 300);
    driver.apply(ops);
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return pictured(driver); }));
    auto ada = section_header(driver, "Ada");
    EXPECT_EQ(gtk_widget_get_first_child(ada.box), ada.mark);
    EXPECT_TRUE(gtk_widget_get_visible(ada.mark));
    EXPECT_EQ(gtk_widget_get_valign(ada.mark), GTK_ALIGN_CENTER);
    // The spacing is the design's "control.gap", and it applies only where there is a mark to set
    // apart from the title.
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(ada.box)), 6);
    // A section whose first row has no picture shows its title alone.
    auto grace = section_header(driver, "Grace");
    ASSERT_NE(grace.mark, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(grace.mark));
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(grace.box)), 0);
    // The pictured row moved to the head of the other section takes its picture there.
    driver.apply(ops_of({R"({"op":"update","node":1,"key":"a","row":{"day":"Grace"}})",
                         R"({"op":"move","node":1,"key":"a","index":1})"}));
    EXPECT_TRUE(driver.wait_for([&] {
      auto after = section_header(driver, "Grace");
      return after.mark != nullptr && gtk_widget_get_visible(after.mark);
    }));
    // The rows now stand as b, a, c, so "Ada" begins with b, which has no "art", and must lose its
    // mark. The update named only "day", so row a brought its own "art" along.
    EXPECT_FALSE(gtk_widget_get_visible(section_header(driver, "Ada").mark));
  });
  run_application([&] { expect_light_and_dark("section-pictures", 420, 240, ops, pictured); });
}

}  // namespace
}  // namespace ravu::native::testing
