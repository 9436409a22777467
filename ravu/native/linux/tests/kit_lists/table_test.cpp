/*
 * Checks how a table lays out its rows at two window widths, and what it shows while it has no
 * rows. Operation builders describe a table of files and its rows, and lookup helpers then find a
 * row's cells and read their places from GTK's grid layout. At 900 wide the cells stand side by
 * side under a header; at 480 the same cells are stacked as a card and the header is hidden. Rows
 * appear some time after the operations are applied, so the tests wait for them before they look
 * at cells.
 */
#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A table of files: node 1, its columns nodes 3 to 7 under the row template; the "size" column
// holds a text node of its own instead of a value.
std::string files_table(std::string_view props = "{}") {
  // The adjacent literals join into one JSON array. Each column's index, 0 to 4, is the number by
  // which the tests look up its cell. The kind column, index 3, has a template with text node 8
  // and no value; the other four name a field as their value.
  constexpr const char* columns =
      R"([{"node":3,"index":0,"kind":"col","props":{"label":"Name","value":{"field":"name"},"phone-role":"primary"}},)"
      R"({"node":4,"index":1,"kind":"col","props":{"label":"Size","align":"end","numeric":true,"value":{"field":"size"},"phone-role":"meta"}},)"
      R"({"node":5,"index":2,"kind":"col","props":{"label":"Date","value":{"field":"date"}}},)"
      R"({"node":6,"index":3,"kind":"col","props":{"label":"Kind","phone-role":"badge"},"template":[{"node":8,"index":0,"kind":"text","props":{"text":{"field":"kind"}}}]},)"
      R"({"node":7,"index":4,"kind":"col","props":{"label":"Owner","value":{"field":"owner"},"phone-role":"hidden"}}])";
  return create_op(1, 0, "table", props, std::format(R"("id":"files","columns":{})", columns));
}

// The key and name go into the JSON as they are, so they must not hold quotes or backslashes. The
// other fields are the same in every row.
std::string file_row(int index, std::string_view key, std::string_view name) {
  return insert_op(
      index, key,
      std::format(R"({{"name":"{}","size":"12 KB","date":"Today","kind":"PDF","owner":"Ada"}})",
                  name));
}

// Asks the table's kind for the rows that exist now. The result may be empty until the list has
// made its widgets, so callers wait for the expected size before taking front().
std::vector<nodes::Node*> rows_of(nodes::Node& table) {
  std::vector<nodes::Node*> rows;
  table.kind->instances(table, rows);
  return rows;
}

// The grid place of a row's cell: column and row.
std::pair<int, int> place_of(nodes::Node& cell) {
  // The place is kept by the layout manager of the parent box, not by the cell, so the cell must
  // already sit in a box with a grid layout.
  auto* box = gtk_widget_get_parent(cell.outer.get());
  auto* child = GTK_GRID_LAYOUT_CHILD(
      gtk_layout_manager_get_layout_child(gtk_widget_get_layout_manager(box), cell.outer.get()));
  return {gtk_grid_layout_child_get_column(child), gtk_grid_layout_child_get_row(child)};
}

// Searches by the column's index instead of the position in children, and returns null when the
// row has no cell for that column.
nodes::Node* cell(nodes::Node& row, std::uint32_t index) {
  for (auto& child : row.children) {
    if (child->index == index) return child.get();
  }
  return nullptr;
}

TEST(Table, AtWideWidthCellsStandInTheirColumnsUnderTheHeader) {
  run_application([] {
    WindowDriver driver(900, 400);
    driver.apply(
        ops_of({kRootOp, files_table(), file_row(0, "a", "Report"), file_row(1, "b", "Notes")}));
    ASSERT_TRUE(driver.wait_shown());
    auto& table = *driver.find("files");
    auto* state = kinds::list_state_if(table);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(state->table_header));
    auto* first_label = gtk_widget_get_first_child(state->table_header);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(first_label)), "Name");
    // The header's labels follow the column order, so the second one belongs to Size, which asks
    // for the end alignment.
    EXPECT_EQ(gtk_widget_get_halign(gtk_widget_get_next_sibling(first_label)), GTK_ALIGN_END);
    ASSERT_TRUE(driver.wait_for([&] { return rows_of(table).size() == 2; }));
    auto& row = *rows_of(table).front();
    for (std::uint32_t i = 0; i < 5; ++i) {
      ASSERT_NE(cell(row, i), nullptr) << i;
      // On a wide table each cell keeps its own column in grid row 0: the date, index 2, stands at
      // (2, 0).
      EXPECT_EQ(place_of(*cell(row, i)), (std::pair<int, int>{static_cast<int>(i), 0})) << i;
    }
    auto* size_text = gtk_widget_get_first_child(cell(row, 1)->outer.get());
    EXPECT_TRUE(gtk_widget_has_css_class(size_text, "ravu-numeric"));
    // The kind column shows its own text node and no value label.
    auto* kind_cell = cell(row, 3);
    ASSERT_EQ(kind_cell->children.size(), 1u);
    EXPECT_EQ(gtk_widget_get_first_child(kind_cell->outer.get()),
              kind_cell->children[0]->outer.get());
  });
}

TEST(Table, AtCompactWidthRowsBecomeCardsStackedByPhoneRole) {
  run_application([] {
    WindowDriver driver(480, 400);
    driver.apply(ops_of({kRootOp, files_table(), file_row(0, "a", "Report")}));
    ASSERT_TRUE(driver.wait_shown());
    auto& table = *driver.find("files");
    // The state, the compact flag, the row and its first cell can each still be missing on an
    // early try, so they are tested in the order in which they are dereferenced.
    ASSERT_TRUE(driver.wait_for([&] {
      auto* state = kinds::list_state_if(table);
      return state != nullptr && state->compact && rows_of(table).size() == 1 &&
             cell(*rows_of(table).front(), 0) != nullptr;
    }));
    EXPECT_FALSE(gtk_widget_get_visible(kinds::list_state_if(table)->table_header));
    auto& row = *rows_of(table).front();
    // Places are column, then row. The primary and the unranked cell stack in column 0, while meta
    // and badge stack in column 1, so the order on a card differs from the column order.
    EXPECT_EQ(place_of(*cell(row, 0)), (std::pair{0, 0}));           // name, primary
    EXPECT_EQ(place_of(*cell(row, 2)), (std::pair{0, 1}));           // date, unranked
    EXPECT_EQ(place_of(*cell(row, 1)), (std::pair{1, 0}));           // size, meta
    EXPECT_EQ(place_of(*cell(row, 3)), (std::pair{1, 1}));           // kind, badge
    // A hidden column passes in two ways: the row has no cell for it, or the cell exists but is
    // not mounted.
    EXPECT_FALSE(cell(row, 4) != nullptr && cell(row, 4)->mounted);  // owner, hidden
    auto* name = gtk_widget_get_first_child(cell(row, 0)->outer.get());
    EXPECT_TRUE(gtk_widget_has_css_class(name, "heading"));

    // Widening the window past the compact class brings the column header back.
    gtk_window_set_default_size(driver.window(), 900, 400);
    // Everything is looked up again on each try, because the change of layout may replace the rows
    // and leave the reference taken above stale. The date shows the change: it moves from (0, 1)
    // on the card to (2, 0) in the table.
    ASSERT_TRUE(driver.wait_for([&] {
      auto* state = kinds::list_state_if(table);
      return state != nullptr && !state->compact && state->table_header != nullptr &&
             gtk_widget_get_visible(state->table_header) && !rows_of(table).empty() &&
             cell(*rows_of(table).front(), 2) != nullptr &&
             place_of(*cell(*rows_of(table).front(), 2)) == std::pair{2, 0};
    }));
  });
}

TEST(Table, AnEmptyTableShowsItsTitleAboveItsText) {
  run_application([] {
    WindowDriver driver(900, 400);
    driver.apply(ops_of(
        {kRootOp, files_table(R"({"empty-title":"No files","empty-text":"Drop files here"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* state = kinds::list_state_if(*driver.find("files"));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(state->empty_title));
    EXPECT_TRUE(gtk_widget_get_visible(state->empty_label));
    // Being the next sibling fixes the order as well: the title stands directly before the text.
    EXPECT_EQ(gtk_widget_get_next_sibling(state->empty_title), state->empty_label);
    driver.apply(ops_of({file_row(0, "a", "Report")}));
    // The first row must hide both labels; one left visible keeps the wait from succeeding.
    EXPECT_TRUE(driver.wait_for([&] {
      return !gtk_widget_get_visible(state->empty_title) &&
             !gtk_widget_get_visible(state->empty_label);
    }));
  });
}

TEST(Gallery, TablesDrawInLightAndDark) {
  auto ops = ops_of({R"({"op":"design","mode":"native","metrics":{"values":{"gap.control":8}}})",
                     kRootOp, files_table(), file_row(0, "a", "Quarterly report"),
                     file_row(1, "b", "Meeting notes"), file_row(2, "c", "Budget")});
  // The same operations serve both widths, so only the window's width decides between columns and
  // cards.
  run_application([&] {
    expect_light_and_dark("table", 900, 300, ops);
    expect_light_and_dark("table-compact", 480, 400, ops);
  });
}

}  // namespace
}  // namespace ravu::native::testing
