/*
 * Feeds batches of JSON operations to a list node in a GTK test window and compares the row model,
 * the row widgets and the reported events with what the batch should give. The helpers reach the
 * list through node id 1, so a test that uses them has to create its list under that id. The model
 * is read right after a batch is applied, while sizes, bindings and scroll positions depend on the
 * main loop and are mostly polled with wait_for or given time with pump. Events pile up in the
 * driver, so tests clear them before the step whose events they count.
 */
#include "ravu/native/linux/kinds/list.hpp"

#include <format>
#include <optional>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/kinds/menu.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using nodes::Node;

std::string label_text(const Node& node) { return gtk_label_get_text(GTK_LABEL(node.inner.get())); }

// Both lookups are dereferenced unchecked, so node 1 has to exist and be a list before this is
// called. The node's definition is enough: it works even while the list has no widgets.
kinds::ListState& state_of(WindowDriver& driver) {
  return *kinds::list_state_if(*nodes::find_node(*driver.state(), 1));
}

// The keys of the model in order.
std::string keys_of(WindowDriver& driver) {
  std::string out;
  for (auto& row : kinds::model_rows(state_of(driver).model.get())) {
    // The comma goes in front of each key but the first, so rows a and b give "a,b" and an empty
    // model gives an empty string.
    out += (out.empty() ? "" : ",") + kinds::row_data(row.get()).key;
  }
  return out;
}

// Every row on screen shows the subject of the row its list item holds.
void expect_rows_show_their_own_data(WindowDriver& driver) {
  // Counts the rows really compared. Without it a list that showed nothing would skip through the
  // whole loop and pass.
  int shown = 0;
  for (auto& binding : state_of(driver).bindings) {
    // The list item's child sits in a row widget that GTK makes. GTK keeps more list items than
    // are in view, and those without a row, or with a hidden one, are left out of the comparison.
    auto* row = gtk_widget_get_parent(gtk_list_item_get_child(binding.item));
    if (row == nullptr || !gtk_widget_get_child_visible(row) || !gtk_widget_get_mapped(row)) {
      continue;
    }
    auto* item = static_cast<RavuNativeRow*>(gtk_list_item_get_item(binding.item));
    // A failed assertion returns from this helper only; the calling test carries on after it.
    ASSERT_NE(item, nullptr);
    const auto& key = kinds::row_data(item).key;
    // The key and the label are checked apart: a rebind that changed the instance's key but left
    // the old text would pass the first check and fail the second. The subject is the first child
    // in the row template.
    EXPECT_EQ(binding.instance->row_key, key);
    EXPECT_EQ(label_text(*binding.instance->children[0]), "Subject " + key);
    ++shown;
  }
  EXPECT_GT(shown, 5);
}

// A list that does not scroll is as tall as its rows: with none it takes no room at all, its
// padding included, so that a section of lists with no match leaves no empty band.
TEST(ListNode, AListThatDoesNotScrollTakesNoRoomWithoutRows) {
  run_application([] {
    WindowDriver driver(480, 400);
    // The design gives lists a padding of 6, so that a height of 0 shows the padding is dropped
    // too. Without that value the test could not tell a dropped padding from one that was never
    // there.
    driver.apply(
        ops_of({R"({"op":"design","mode":"native","metrics":{"values":{"list.padding":6}}})",
                kRootOp, inbox_op(R"({"scrolls":false})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* outer = nodes::find_node(*driver.state(), 1)->outer.get();
    const auto height = [&] {
      int natural = 0;
      // Measures the natural height for a width of 480, the width of the window. The minimum and
      // the baselines are not wanted, hence the null pointers.
      gtk_widget_measure(outer, GTK_ORIENTATION_VERTICAL, 480, nullptr, &natural, nullptr, nullptr);
      return natural;
    };
    EXPECT_EQ(height(), 0);
    driver.apply(ops_of({insert_op(0, "a", subject_row("Subject a"))}));
    // The height is polled, since the row's widget may only be built when the main loop runs.
    EXPECT_TRUE(driver.wait_for([&] { return height() > 0; }));
    driver.apply(ops_of({R"({"op":"remove","node":1,"key":"a"})"}));
    EXPECT_TRUE(driver.wait_for([&] { return height() == 0; }));
  });
}

TEST(ListNode, TenThousandRowsMakeFewInstancesThatShowTheirOwnRowsAfterFastScrolling) {
  run_application([] {
    WindowDriver driver(480, 400);
    // The fixture's rows, each with a row menu beside its subject.
    std::string list = inbox_op("{}");
    // Has to match the end of the subject node in the fixture's template character for character,
    // up to the brace that closes the node. The menu inserted right after it thus becomes the next
    // sibling in the template array.
    constexpr std::string_view subject = R"("props":{"text":{"field":"subject"}}})";
    list.insert(
        list.find(subject) + subject.size(),
        R"(,{"node":4,"index":1,"kind":"menu","props":{"label":"Actions","entries":[{"key":"archive","label":"Archive"}]},"events":["choose"]})");
    // The whole list arrives as one batch: the root, the list and 10,000 inserts in a single JSON
    // array. kRootOp is a bare operation, so the brackets and commas are added here.
    std::string ops = "[" + std::string(kRootOp) + "," + list;
    for (int i = 0; i < 10'000; ++i) {
      ops += "," + insert_op(i, std::format("k{}", i), subject_row(std::format("Subject k{}", i)));
    }
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto& state = state_of(driver);
    auto* view = state.view_widget();
    auto* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    // The upper bound is the content's height in pixels. Before the list has measured its rows it
    // is small, and the fractions below would then hardly scroll at all.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_upper(adjustment) > 10'000; }));
    // Gathers the distinct instances met at all the stops. The pointers are only compared with one
    // another, not followed.
    std::vector<Node*> seen;
    // Mixes long jumps with short steps: from 0.9 to 0.1 passes about 8,000 of the 10,000 rows,
    // from 0.51 to 0.52 about 100. The list items are rebound in both directions.
    for (double fraction : {0.9, 0.1, 0.5, 0.51, 0.52, 0.75, 0.3, 0.31, 0.32}) {
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) * fraction);
      pump(std::chrono::milliseconds(30));
      expect_rows_show_their_own_data(driver);
      auto live = nodes::instances_of(*nodes::find_node(*driver.state(), 1));
      // Bounds the instances alive at one moment, while the check after the loop bounds those made
      // over all nine stops. A list that threw its instances away at each stop could pass this one
      // and fail the other.
      EXPECT_LT(live.size(), 250u);
      for (auto* node : live) {
        if (!std::ranges::contains(seen, node)) seen.push_back(node);
      }
    }
    // Recycled list items keep their instances: the ones made stay far below the row count.
    EXPECT_LT(seen.size(), 1'000u);

    // A row in view, which a person could click.
    Node* root = nullptr;
    for (auto* node : nodes::instances_of(*nodes::find_node(*driver.state(), 1))) {
      graphene_rect_t bounds;
      // Takes the first instance that lies wholly in the view, with its top more than 40 pixels
      // down. A row cut off by an edge could have its middle outside the view.
      if (root == nullptr && gtk_widget_get_mapped(node->outer.get()) &&
          gtk_widget_compute_bounds(node->outer.get(), view, &bounds) && bounds.origin.y > 40 &&
          bounds.origin.y + bounds.size.height < gtk_widget_get_height(view)) {
        root = node;
      }
    }
    ASSERT_NE(root, nullptr);
    // Copied, because an instance's row key changes when its list item is bound to another row.
    auto key = *root->row_key;
    driver.clear_events();
    ASSERT_EQ(driver.act("inbox/" + key, "click"), std::nullopt);
    auto activated = driver.events("activate");
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(nodes::get_string(activated[0], "key"), key);
    // The event carries node 2, not the list's own id 1. That id is the same for all rows, so the
    // key is what tells them apart.
    EXPECT_EQ(nodes::as_u32(nodes::member(activated[0], "node")), 2u);

    // The row menu of that recycled row opens on a secondary click and chooses for its key.
    ASSERT_EQ(driver.act("inbox/" + key, "context-click"), std::nullopt);
    // The menu was put into the template after the subject, so it is the last child of the row's
    // root.
    auto* menu = root->children.back().get();
    ASSERT_EQ(menu->kind_name, "menu");
    ASSERT_TRUE(driver.wait_for([&] {
      auto* popover = kinds::menu_popover(*menu);
      return popover != nullptr && gtk_widget_get_mapped(GTK_WIDGET(popover));
    }));
    // Actions are named by the entry's index, and "archive" is the first and only entry.
    // Activating the action directly avoids having to hit the entry in the popover with a pointer.
    ASSERT_TRUE(gtk_widget_activate_action(menu->inner.get(), "native-ui.entry0", nullptr));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("choose").size() == 1; }));
    auto chosen = driver.events("choose")[0];
    // The value is the entry's key and the event's key is that of the row now shown. A menu left
    // bound to an earlier row of the recycled instance would report the wrong key here.
    EXPECT_EQ(nodes::get_string(chosen, "key"), key);
    EXPECT_EQ(json::write(*nodes::member(chosen, "value")), R"("archive")");
  });
}

// The selection belongs to keys while GTK stores positions, so each operation that shifts rows has
// to carry the selected position along. Only a change in the set of selected keys is reported.
TEST(ListNode, RowOperationsKeepTheSelectionAndReportWhatTheyTakeAway) {
  run_application([] {
    WindowDriver driver(480, 400);
    driver.apply(ops_of({kRootOp, inbox_op(R"({"selection":["b"]})"),
                         insert_op(0, "a", subject_row("Subject a")),
                         insert_op(1, "b", subject_row("Subject b")),
                         insert_op(2, "c", subject_row("Subject c"))}));
    ASSERT_TRUE(driver.wait_shown());
    // Reads the selection from the node's props, where a user's choice is expected to be written
    // back as well.
    auto selected = [&] {
      return json::write(*nodes::member(driver.find("inbox")->props, "selection"));
    };
    ASSERT_EQ(selected(), R"(["b"])");
    driver.clear_events();
    // From a,b,c the insert gives z,a,b,c. The move takes b out and puts it back at index 3 of
    // what results, giving z,a,c,b, so the selected position goes from 1 to 3 while the selected
    // key stays b.
    driver.apply(ops_of({insert_op(0, "z", subject_row("Subject z")),
                         R"({"op":"move","node":1,"key":"b","index":3})",
                         R"({"op":"update","node":1,"key":"b","row":{"subject":"Subject b"}})"}));
    EXPECT_EQ(keys_of(driver), "z,a,c,b");
    EXPECT_TRUE(driver.events("select").empty());
    auto* bits = gtk_selection_model_get_selection(state_of(driver).selection.get());
    EXPECT_EQ(gtk_bitset_get_size(bits), 1u);
    EXPECT_EQ(gtk_bitset_get_minimum(bits), 3u);
    // gtk_selection_model_get_selection hands over a reference that the caller has to release.
    gtk_bitset_unref(bits);

    // Read before the removal, because the select event must carry the next number after it.
    // Removing the selected row empties the selection without the props having asked for it, so
    // that change has to be reported.
    auto sequence = driver.find("inbox")->echo_sequence;
    driver.apply(ops_of({R"({"op":"remove","node":1,"key":"b"})"}));
    auto events = driver.events("select");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(events[0], "value")), "[]");
    EXPECT_EQ(nodes::as_whole(nodes::member(events[0], "seq")), sequence + 1);

    // A user selection is echoed; a selection from props is not.
    driver.clear_events();
    ASSERT_EQ(driver.act("inbox", "select", json::Object{{"values", json::Array{"c"}}}),
              std::nullopt);
    ASSERT_EQ(driver.events("select").size(), 1u);
    EXPECT_EQ(selected(), R"(["c"])");
    driver.clear_events();
    driver.apply(ops_of({R"({"op":"set","node":1,"props":{"selection":["a","z"]},"seq":100})"}));
    EXPECT_TRUE(driver.events("select").empty());
  });
}

// Rows set aside leave the list; put back, they return in their order with their items, the
// rows shown meanwhile go, and the selection follows its keys across both.
TEST(ListNode, RowsSetAsideComeBackAsTheyWereAndTheSelectionFollowsTheirKeys) {
  run_application([] {
    WindowDriver driver(480, 400);
    std::vector<std::string> ops{kRootOp, inbox_op(R"({"selection":["r3"]})")};
    for (int i = 0; i < 40; ++i) {
      auto key = std::format("r{}", i);
      ops.push_back(insert_op(i, key, subject_row("Subject " + key)));
    }
    std::string all = "[";
    // The text already holds the opening bracket, so a size above 1 means an operation came before
    // and a comma is due.
    for (const auto& op : ops) all += (all.size() > 1 ? "," : "") + op;
    driver.apply(all + "]");
    ASSERT_TRUE(driver.wait_shown());
    // Gives a position only when exactly one row is selected. The minimum of an empty bitset is
    // G_MAXUINT, not a real position, so the size is checked first.
    auto selected_at = [&]() -> std::optional<std::uint32_t> {
      auto* bits = gtk_selection_model_get_selection(state_of(driver).selection.get());
      std::optional<std::uint32_t> at;
      if (gtk_bitset_get_size(bits) == 1) at = gtk_bitset_get_minimum(bits);
      gtk_bitset_unref(bits);
      return at;
    };
    ASSERT_EQ(selected_at(), 3u);

    // Setting the rows aside leaves an empty list, so inserting at index 0 is valid, and r3 can be
    // used again although a row set aside has the same key. The list is then r3,x and the selected
    // x is at position 1.
    driver.apply(ops_of({R"({"op":"aside","node":1})", insert_op(0, "r3", subject_row("found")),
                         insert_op(1, "x", subject_row("Subject x")),
                         R"({"op":"set","node":1,"props":{"selection":["x"]},"seq":1})"}));
    EXPECT_EQ(keys_of(driver), "r3,x");
    EXPECT_EQ(selected_at(), 1u);
    // Changes the r3 shown now. The one set aside must not take this subject, which is checked
    // once it is back.
    driver.apply(ops_of({R"({"op":"update","node":1,"key":"r3","row":{"subject":"again"}})"}));

    // The removal and the new selection follow in the same batch, so the rows put back must take
    // operations at once. Dropping r39 leaves the 39 rows r0 to r38, with r5 at position 5.
    driver.apply(ops_of({R"({"op":"back","node":1})", R"({"op":"remove","node":1,"key":"r39"})",
                         R"({"op":"set","node":1,"props":{"selection":["r5"]},"seq":2})"}));
    std::string expected;
    for (int i = 0; i < 39; ++i) expected += std::format("{}r{}", i == 0 ? "" : ",", i);
    EXPECT_EQ(keys_of(driver), expected);
    EXPECT_EQ(selected_at(), 5u);
    // The row shown meanwhile under a key of the rows put back is theirs again, unchanged.
    auto* row = kinds::model_find(state_of(driver).model.get(), "r3");
    ASSERT_NE(row, nullptr);
    // The position stored in the row has to agree with its place in the model after the return,
    // and r3 is the fourth row.
    EXPECT_EQ(kinds::row_data(row).position, 3u);
    EXPECT_EQ(json::write(*nodes::member(kinds::row_data(row).item(), "subject")),
              R"("Subject r3")");
    EXPECT_TRUE(driver.wait_for([&] {
      expect_rows_show_their_own_data(driver);
      return true;
    }));

    // Nothing is aside now: putting back again fails and leaves the rows.
    EXPECT_EQ(driver.apply_failing(ops_of({R"({"op":"back","node":1})"})), "invalid list back");
    EXPECT_EQ(keys_of(driver), expected);
  });
}

// The key of the row nearest the top of the view and its distance from the top.
std::pair<std::string, double> top_row(WindowDriver& driver) {
  auto& state = state_of(driver);
  // Stays as it is, with an empty key, when no row qualifies, so callers have to check the key
  // before they use the distance.
  std::pair<std::string, double> best{"", 1e9};
  for (auto& binding : state.bindings) {
    auto* row = gtk_widget_get_parent(gtk_list_item_get_child(binding.item));
    if (row == nullptr || !gtk_widget_get_child_visible(row)) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(row, state.view_widget(), &bounds)) continue;
    // A row cut by the top edge has a negative y and is passed over. With rows at -12, 20 and 52
    // the answer is the one at 20.
    if (bounds.origin.y >= 0 && bounds.origin.y < best.second) {
      best = {*binding.instance->row_key, bounds.origin.y};
    }
  }
  return best;
}

TEST(ListNode, InsertsAboveTheViewKeepWhatTheUserIsLookingAt) {
  run_application([] {
    WindowDriver driver(480, 300);
    std::vector<std::string> ops{kRootOp, inbox_op("{}")};
    for (int i = 0; i < 300; ++i) {
      ops.push_back(
          insert_op(i, std::format("k{}", i), subject_row(std::format("Subject k{}", i))));
    }
    std::string text = "[";
    for (const auto& op : ops) text += (text.size() > 1 ? "," : "") + op;
    driver.apply(text + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* adjustment =
        gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(state_of(driver).view_widget()));
    // GTK clamps a scroll value to the upper bound less the page size. With more than 2000 pixels
    // of content and a window 300 high, 1500 can be reached unclamped.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_upper(adjustment) > 2000; }));
    gtk_adjustment_set_value(adjustment, 1500);
    pump(std::chrono::milliseconds(50));
    auto before = top_row(driver);
    ASSERT_FALSE(before.first.empty());

    // Puts three rows above the view: the list now starts k299,new1,new2,k0. The scroll value has
    // to grow by their heights for the same row to stay in place. The update repeats k1's subject
    // and must not shift anything either.
    driver.apply(ops_of({insert_op(0, "new1", subject_row("Subject new1")),
                         insert_op(1, "new2", subject_row("Subject new2")),
                         R"({"op":"move","node":1,"key":"k299","index":0})",
                         R"({"op":"update","node":1,"key":"k1","row":{"subject":"Subject k1"}})"}));
    pump(std::chrono::milliseconds(50));
    auto after = top_row(driver);
    EXPECT_EQ(after.first, before.first);
    // Compares the row's place on screen, not the scroll value, and leaves 2 pixels for rounding.
    EXPECT_NEAR(after.second, before.second, 2);
  });
}

// Reaching the bottom with 60 rows reports once. Going to the top and back adds nothing, since
// there are still 60 rows; with the 61st row the next arrival at the bottom reports again, making
// two events.
TEST(ListNode, TheEndOfTheRowsIsReportedOncePerRowCount) {
  run_application([] {
    WindowDriver driver(480, 300);
    std::string ops = "[" + std::string(kRootOp) + "," + inbox_op("{}");
    for (int i = 0; i < 60; ++i) ops += "," + insert_op(i, std::format("k{}", i), subject_row("s"));
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* adjustment =
        gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(state_of(driver).view_widget()));
    // The page size is 0 until the view has been given its size, and the bottom means nothing
    // before that.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_page_size(adjustment) > 0; }));
    pump(std::chrono::milliseconds(50));
    driver.clear_events();
    auto to_bottom = [&] {
      // Setting the upper bound itself is enough, as GTK clamps it to the last position that still
      // fills the page.
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
      pump(std::chrono::milliseconds(50));
    };
    to_bottom();
    EXPECT_EQ(driver.events("end").size(), 1u);
    gtk_adjustment_set_value(adjustment, 0);
    to_bottom();
    EXPECT_EQ(driver.events("end").size(), 1u);
    driver.apply(ops_of({insert_op(60, "more", subject_row("s"))}));
    to_bottom();
    EXPECT_EQ(driver.events("end").size(), 2u);
  });
}

// Row k400 is far outside the view, so no widget of its subject need exist when the operation
// arrives. The list has to scroll by the key first, and only then can the node be shown.
TEST(ListNode, ScrollingANodeOfAFarRowIntoViewBringsItsRowIntoTheList) {
  run_application([] {
    WindowDriver driver(480, 300);
    std::string ops = "[" + std::string(kRootOp) + "," + inbox_op("{}");
    for (int i = 0; i < 500; ++i) {
      ops += "," + insert_op(i, std::format("k{}", i), subject_row(std::format("Subject k{}", i)));
    }
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return !state_of(driver).bindings.empty(); }));
    // Node 3 is the subject in the template, which has a copy in each bound row; the key picks the
    // copy meant.
    driver.apply(R"([{"op":"scroll-into-view","node":3,"key":"k400"}])");
    EXPECT_TRUE(driver.wait_for([&] {
      // Looked up anew at each poll, since the path finds nothing until the row is bound. The text
      // is compared too, so that a recycled instance still showing its earlier row does not count.
      auto* node = driver.find("inbox/k400/subject");
      return node != nullptr && node->inner && gtk_widget_get_mapped(node->inner.get()) &&
             label_text(*node) == "Subject k400";
    }));
  });
}

TEST(ListNode, ClicksSelectAndActivateAsTheListAsksAndHoveredLightsOneRow) {
  run_application([] {
    // One set of list props, one pointer action on row b and the number of activations it must
    // cause.
    struct Case {
      const char* props;
      const char* act;
      std::size_t activations;
    };
    // A single click activates only when the list asks for it with "click-activates"; otherwise it
    // takes a double click.
    const Case cases[] = {
        {R"({"selection":[],"click-activates":true})", "click", 1},
        {R"({"selection":[]})", "click", 0},
        {R"({"selection":[]})", "double-click", 1},
    };
    // A new window for each case starts again from an empty selection, so that choosing b is a
    // change each time.
    for (const auto& c : cases) {
      WindowDriver driver(480, 300);
      driver.apply(ops_of({kRootOp, inbox_op(c.props), insert_op(0, "a", subject_row("Subject a")),
                           insert_op(1, "b", subject_row("Subject b"))}));
      ASSERT_TRUE(driver.wait_shown());
      ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/b") != nullptr; }));
      driver.clear_events();
      ASSERT_EQ(driver.act("inbox/b", c.act), std::nullopt);
      EXPECT_EQ(driver.events("activate").size(), c.activations) << c.props << " " << c.act;
      // A double click selects once as well, because its second click finds b already selected.
      ASSERT_EQ(driver.events("select").size(), 1u) << c.props << " " << c.act;
      EXPECT_EQ(json::write(*nodes::member(driver.events("select")[0], "value")), R"(["b"])");
      EXPECT_EQ(driver.read("inbox/b").selected, true);
      EXPECT_EQ(driver.read("inbox/a").selected, false);
    }

    WindowDriver driver(480, 300);
    driver.apply(ops_of({kRootOp, inbox_op(R"({"hovered":"b"})"),
                         insert_op(0, "a", subject_row("Subject a")),
                         insert_op(1, "b", subject_row("Subject b"))}));
    ASSERT_TRUE(driver.wait_shown());
    // The light is GTK's prelight state on the row widget around the instance. The instance is
    // dereferenced unchecked, so the row has to be bound before this is called.
    auto lit = [&](const char* key) {
      auto* row = kinds::row_widget(*driver.find(std::format("inbox/{}", key)));
      return (gtk_widget_get_state_flags(row) & GTK_STATE_FLAG_PRELIGHT) != 0;
    };
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/b") != nullptr; }));
    EXPECT_TRUE(lit("b"));
    EXPECT_FALSE(lit("a"));
    driver.apply(R"([{"op":"set","node":1,"props":{"hovered":""}}])");
    EXPECT_FALSE(lit("b"));
  });
}

TEST(ListNode, MalformedRowOperationsFailWithTheirOwnText) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, inbox_op("{}"), insert_op(0, "a", subject_row("a")),
                         insert_op(1, "b", subject_row("b"))}));
    // The keys are those left in the model after the failure. The cases share one list and run in
    // order, so each starts from the rows the case before it left.
    struct Case {
      std::string ops;
      const char* error;
      const char* keys;
    };
    // With two rows, inserting at 3 leaves a gap, and moving to 2 is out of range because a move
    // leaves only places 0 and 1. The last case shows that a batch is not rolled back: its first
    // remove takes a away, the second fails and b remains. It comes last because it changes the
    // rows.
    const Case cases[] = {
        {ops_of({insert_op(3, "c", subject_row("c"))}), "invalid list insert", "a,b"},
        {ops_of({insert_op(0, "a", subject_row("a"))}), "invalid list insert", "a,b"},
        {ops_of({insert_op(0, "c", "[1]")}), "invalid list row", "a,b"},
        {ops_of({R"({"op":"move","node":1,"key":"a","index":2})"}), "invalid list move", "a,b"},
        {ops_of({R"({"op":"update","node":1,"key":"q","row":{}})"}), "invalid list update", "a,b"},
        {ops_of({R"({"op":"remove","node":1,"key":"a"})", R"({"op":"remove","node":1,"key":"a"})"}),
         "invalid list remove", "b"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(driver.apply_failing(c.ops), c.error) << c.ops;
      EXPECT_EQ(keys_of(driver), c.keys) << c.ops;
    }
    // Appending at the row count is fine.
    driver.apply(ops_of({insert_op(1, "c", subject_row("c"))}));
    EXPECT_EQ(keys_of(driver), "b,c");
  });
}

TEST(ListNode, RowsGroupIntoSectionsByTheirFieldAndHeadersFollowUpdates) {
  run_application([] {
    WindowDriver driver(480, 400);
    // Row c has no day, so it forms a section without a title between two of "Today".
    driver.apply(ops_of({kRootOp, inbox_op(R"({"section":{"field":"day"}})"),
                         insert_op(0, "a", R"({"subject":"a","day":"Today"})"),
                         insert_op(1, "b", R"({"subject":"b","day":"Today"})"),
                         insert_op(2, "c", R"({"subject":"c"})"),
                         insert_op(3, "d", R"({"subject":"d","day":"Today"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* model = GTK_SECTION_MODEL(state_of(driver).model.get());
    // GTK gives a section as a half-open range: start is its first row and end is one past its
    // last.
    auto section = [&](guint position) {
      guint start = 0, end = 0;
      gtk_section_model_get_section(model, position, &start, &end);
      return std::pair{start, end};
    };
    // Sections are runs of neighbours with the same value, not groups over the whole list. Rows a
    // and b make 0 to 2, c makes 2 to 3, and d makes a second "Today" from 3 to 4.
    EXPECT_EQ(section(1), (std::pair{0u, 2u}));
    EXPECT_EQ(section(2), (std::pair{2u, 3u}));
    EXPECT_EQ(section(3), (std::pair{3u, 4u}));
    // A position past the last row belongs to no section; the range then starts at the row count,
    // 4.
    EXPECT_EQ(section(4).first, 4u);

    auto titles = [&] {
      std::vector<std::string> out;
      for (auto* header : state_of(driver).section_headers) {
        auto* box = gtk_list_header_get_child(header);
        auto* title = GTK_LABEL(g_object_get_data(G_OBJECT(box), "ravu-section-title"));
        // The header of a section without a title is hidden, so the three sections give two titles
        // until c gets its day.
        if (gtk_widget_get_visible(box)) out.emplace_back(gtk_label_get_text(title));
      }
      // Sorted because headers need not be held in the order they appear on screen.
      std::ranges::sort(out);
      return out;
    };
    ASSERT_TRUE(driver.wait_for([&] { return titles().size() == 2; }));
    driver.apply(ops_of({R"({"op":"update","node":1,"key":"c","row":{"day":"Yesterday"}})"}));
    EXPECT_TRUE(driver.wait_for(
        [&] { return titles() == std::vector<std::string>{"Today", "Today", "Yesterday"}; }));
    // The runs follow a row's new section, and a removal that joins two runs.
    driver.apply(ops_of({R"({"op":"update","node":1,"key":"c","row":{"day":"Today"}})"}));
    EXPECT_EQ(section(2), (std::pair{0u, 4u}));
    // The single run splits into three: a alone, b alone from 1 to 2, then c and d from 2 to 4.
    driver.apply(ops_of({R"({"op":"update","node":1,"key":"b","row":{"day":"Yesterday"}})"}));
    EXPECT_EQ(section(1), (std::pair{1u, 2u}));
    EXPECT_EQ(section(3), (std::pair{2u, 4u}));
    // Taking b out joins a with c and d into one run, and the update then splits it again into a,
    // c and d, one row each.
    driver.apply(ops_of({R"({"op":"remove","node":1,"key":"b"})",
                         R"({"op":"update","node":1,"key":"c","row":{"day":"Yesterday"}})"}));
    EXPECT_EQ(section(0), (std::pair{0u, 1u}));
    EXPECT_EQ(section(1), (std::pair{1u, 2u}));
    EXPECT_EQ(section(2), (std::pair{2u, 3u}));
    EXPECT_TRUE(driver.wait_for(
        [&] { return titles() == std::vector<std::string>{"Today", "Today", "Yesterday"}; }));

    // A heading shows in the header of its own section only.
    driver.apply(
        ops_of({create_op(10, 1, "heading", R"({"section":"Yesterday"})", R"("id":"mark")", 1),
                create_op(11, 10, "text", R"({"text":"2 new"})")}));
    auto* heading = driver.find("mark")->outer.get();
    // The heading's parent is read at each poll, because the list may move it into the header's
    // box later. A parent without the title data gives null and simply counts as not there yet.
    EXPECT_TRUE(driver.wait_for([&] {
      auto* box = gtk_widget_get_parent(heading);
      auto* title =
          box == nullptr ? nullptr : g_object_get_data(G_OBJECT(box), "ravu-section-title");
      return title != nullptr && GTK_IS_LABEL(title) &&
             std::string_view(gtk_label_get_text(GTK_LABEL(title))) == "Yesterday";
    }));
  });
}

TEST(ListNode, AListInsideARowKeepsTheFirstOfARepeatedKey) {
  run_application([] {
    WindowDriver driver(480, 400);
    driver.apply(ops_of(
        {kRootOp,
         create_op(
             1, 0, "list", "{}",
             R"("id":"outer","template":[{"node":2,"index":0,"kind":"list","props":{"items":{"field":"labels"}},"template":[{"node":3,"index":0,"kind":"text","props":{"text":{"field":"name"}}}]}])"),
         R"({"op":"insert","node":1,"index":0,"key":"t","row":{"labels":[{"key":"x","row":{"name":"first"}},{"key":"y","row":{"name":"y"}},{"key":"x","row":{"name":"second"}},{"row":{"name":"keyless"}}]}})"}));
    ASSERT_TRUE(driver.wait_shown());
    auto* inner = driver.find("outer/t");
    ASSERT_TRUE(driver.wait_for([&] { return inner != nullptr; }));
    auto& state = *kinds::list_state_if(*inner);
    std::string keys;
    for (auto& row : kinds::model_rows(state.model.get())) {
      auto& data = kinds::row_data(row.get());
      keys += data.key + "=" + std::string(*nodes::get_string(data.item(), "name")) + ";";
    }
    // Of the four labels the second x is dropped as a repeat and the last for having no key. The
    // names are part of the text, so that keeping the later x would show as "x=second".
    EXPECT_EQ(keys, "x=first;y=y;");
  });
}

// A list taken away while one of its rows has the keyboard gives the focus up whole: the window
// lives on and nothing left of the list keeps the focus.
TEST(ListNode, AListTakenAwayWithAFocusedRowLetsGoOfTheFocus) {
  run_application([] {
    WindowDriver driver(480, 200);
    // The list sits under a "when" node, so hiding it takes the widgets away while node 1 stays in
    // the tree and its state can still be read.
    std::string ops =
        ops_of({kRootOp, create_op(5, 0, "when", R"({"shown":true})"),
                create_op(1, 5, "list", R"({"selection":["r20"]})",
                          R"("id":"inbox","template":[{"node":2,"index":0,)"
                          R"("kind":"text","props":{"text":{"field":"subject"}}}])")});
    for (int i = 0; i < 40; ++i) {
      // The text from ops_of ends with the closing bracket, so each insert goes in just before it.
      ops.insert(ops.size() - 1,
                 "," + insert_op(i, std::format("r{}", i), subject_row(std::format("Row {}", i))));
    }
    driver.apply(ops);
    ASSERT_TRUE(driver.wait_shown());
    auto* window = GTK_WINDOW(driver.state()->window);
    // The lock is let go at the end of this statement, leaving a plain pointer that does not keep
    // the view alive. Holding the reference would stop the wait below from ever ending.
    auto* view = state_of(driver).view.lock().get();
    ASSERT_TRUE(driver.wait_for([&] {
      // Tried again at each poll until the focus lies on a widget inside the view. Focus on the
      // view itself would not cover a row that is taken away with the keyboard.
      gtk_widget_grab_focus(view);
      auto* focus = gtk_window_get_focus(window);
      return focus != nullptr && focus != view && gtk_widget_is_ancestor(focus, view);
    }));
    driver.apply(R"([{"op":"set","node":5,"props":{"shown":false}}])");
    ASSERT_TRUE(driver.wait_for([&] { return !state_of(driver).view.lock(); }));
    auto* focus = gtk_window_get_focus(window);
    // A widget cut off from the window has another root or none, so a focus left on a piece of the
    // list fails here.
    EXPECT_TRUE(focus == nullptr || gtk_widget_get_root(focus) == GTK_ROOT(window));
  });
}

}  // namespace
}  // namespace ravu::native::testing
