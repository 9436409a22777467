/*
 * Builds a table on top of the list kind: its create, update and destroy call the list's and add a
 * column header and an empty-state title. The columns are the definitions inside the row template,
 * and at wide width header labels and cells take their grid column from the index. Whether the
 * table is compact is kept once, in the ListState, and cells look it up through their owners when
 * they update. When that changes, table_width_changed flips the flag and refreshes the bound
 * cells, which restyle and re-place themselves.
 */
#include "ravu/native/linux/kinds/table.hpp"

#include <array>
#include <string>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/kinds/window.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A table is a list whose row template is a row of columns. At wide width the rows line their
// cells up under a column header; at compact width every row becomes a card of two columns, the
// cells stacked by their "phone-role".
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::member;
using style::rounded_metric;

// How a cell ranks at compact width: the main group (0 to 2) stacks on the left, the trailing
// group (3 and 4) on the right.
struct PhoneRank {
  std::string_view role;
  int rank;
};
constexpr std::array<PhoneRank, 4> kPhoneRanks{
    {{"primary", 0}, {"secondary", 1}, {"meta", 3}, {"badge", 4}}};
// Lies between "secondary" and "meta", so a column without a known role goes last in the main
// group.
constexpr int kUnranked = 2;

int phone_rank(const Node& column) {
  auto role = get_string(column.props, "phone-role").value_or("");
  for (const auto& row : kPhoneRanks) {
    if (row.role == role) return row.rank;
  }
  return kUnranked;
}

bool trailing(int rank) { return rank >= 3; }

// The table that a row or cell instance belongs to, or null.
Node* table_of(const Node& node) {
  for (auto* at = const_cast<Node*>(&node); at != nullptr;
       at = at->instance_owner != nullptr ? at->instance_owner : at->parent) {
    if (at->kind_name == "table") return at;
  }
  return nullptr;
}

bool compact(const Node& node) {
  auto* table = table_of(node);
  auto* state = table == nullptr ? nullptr : list_state_if(*table);
  return state != nullptr && state->compact;
}

// The columns of the table's row template.
nodes::Nodes columns_of(Node& table) {
  for (auto& definition : table.definitions) {
    if (definition->kind == &table_row_kind) return definition->definitions;
  }
  return {};
}

GtkAlign alignment(const Node& column) {
  auto align = get_string(column.props, "align").value_or("");
  return align == "center" ? GTK_ALIGN_CENTER : align == "end" ? GTK_ALIGN_END : GTK_ALIGN_START;
}

GtkWidget* grid_box(const Node& node) {
  auto* box = nodes::accessible_box_new(node, GTK_ORIENTATION_HORIZONTAL, 0);
  // The grid takes the place of the box's own layout, so children are added with
  // gtk_widget_set_parent and placed through their layout child, not with gtk_box_append.
  gtk_widget_set_layout_manager(box, gtk_grid_layout_new());
  gtk_widget_add_css_class(box, "ravu-item");
  return box;
}

GtkGridLayout* grid_of(GtkWidget* box) {
  return GTK_GRID_LAYOUT(gtk_widget_get_layout_manager(box));
}

void update_empty_title(Node& table, ListState& state) {
  if (state.empty_title == nullptr) return;
  auto title = get_string(table.props, "empty-title").value_or("");
  gtk_label_set_text(GTK_LABEL(state.empty_title), std::string(title).c_str());
  gtk_widget_set_visible(state.empty_title, model_size(state.model.get()) == 0 && !title.empty());
}

bool table_create(Node& table) {
  if (!list_kind.create(table)) return false;
  auto& state = list_state(table);
  state.compact = window_compact(*table.window);
  auto* header = grid_box(table);
  gtk_widget_add_css_class(header, "ravu-table-header");
  // Equal column widths here and in the rows at wide width, with the same "gap.control" spacing,
  // are what line the header up with the cells; change one and the other must follow.
  gtk_grid_layout_set_column_homogeneous(grid_of(header), true);
  for (const auto& column : columns_of(table)) {
    auto* label = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(label, "ravu-type-label");
    gtk_widget_add_css_class(label, "ravu-tone-muted");
    nodes::add_platform_type(label, "label");
    gtk_widget_set_parent(label, header);
    auto* child = GTK_GRID_LAYOUT_CHILD(
        gtk_layout_manager_get_layout_child(gtk_widget_get_layout_manager(header), label));
    gtk_grid_layout_child_set_column(child, static_cast<int>(column->index));
  }
  state.table_header = header;

  auto* outer = table.outer.get();
  auto* area = gtk_widget_get_last_child(outer);
  if (member(table.props, "scrolls") == nullptr) {
    // A homogeneous box would give the header as much height as the rows; with it off, the last
    // child expands into what is left.
    gtk_box_set_homogeneous(GTK_BOX(outer), false);
    if (area != nullptr) gtk_widget_set_vexpand(area, true);
  }
  gtk_box_prepend(GTK_BOX(outer), header);

  // The empty state: the title above the list's own empty text.
  auto* empty = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_halign(empty, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(empty, GTK_ALIGN_CENTER);
  // Lets clicks and scrolling pass through to the list below.
  gtk_widget_set_can_target(empty, false);
  gtk_widget_add_css_class(empty, "ravu-list-empty");
  state.empty_title = gtk_label_new(nullptr);
  gtk_widget_add_css_class(state.empty_title, "ravu-type-heading");
  nodes::add_platform_type(state.empty_title, "heading");
  gtk_widget_set_visible(state.empty_title, false);
  gtk_box_append(GTK_BOX(empty), state.empty_title);
  if (auto* text = state.empty_label;
      text != nullptr && GTK_IS_OVERLAY(gtk_widget_get_parent(text))) {
    auto* overlay = GTK_OVERLAY(gtk_widget_get_parent(text));
    // Removing the text drops the overlay's reference, so this one keeps it alive until the box
    // has taken it. The ravu-list-empty class comes off the text because the box around it now
    // carries it.
    g_object_ref(text);
    gtk_overlay_remove_overlay(overlay, text);
    gtk_widget_remove_css_class(text, "ravu-list-empty");
    gtk_box_append(GTK_BOX(empty), text);
    g_object_unref(text);
    gtk_overlay_add_overlay(overlay, empty);
  }
  // The model can change without a table_update, so the title follows the model itself. The
  // handler refers to the table and its state, so the connection must not outlive them.
  state.widget_signals.push_back(gtk::Connection::connect(
      state.model.get(), "items-changed",
      [&table, &state](GListModel*, guint, guint, guint) { update_empty_title(table, state); }));
  return true;
}

void table_update(Node& table) {
  list_kind.update(table);
  auto* state = list_state_if(table);
  if (state == nullptr || state->table_header == nullptr) return;
  gtk_widget_set_visible(state->table_header, !state->compact);
  gtk_grid_layout_set_column_spacing(grid_of(state->table_header), rounded_metric("gap.control"));
  auto columns = columns_of(table);
  // The labels were made once, in table_create and in the columns' order, so the label at i
  // belongs to the column at i; the walk ends early when the template has fewer columns by now.
  std::size_t i = 0;
  for (auto* label = gtk_widget_get_first_child(state->table_header); label != nullptr;
       label = gtk_widget_get_next_sibling(label), ++i) {
    if (i >= columns.size()) break;
    const auto& column = *columns[i];
    gtk_label_set_text(GTK_LABEL(label),
                       std::string(get_string(column.props, "label").value_or("")).c_str());
    auto align = alignment(column);
    gtk_widget_set_halign(label, align);
    gtk_label_set_xalign(GTK_LABEL(label), align == GTK_ALIGN_CENTER ? 0.5f
                                           : align == GTK_ALIGN_END  ? 1.0f
                                                                     : 0.0f);
  }
  update_empty_title(table, *state);
}

void table_destroy(Node& table) {
  if (auto* state = list_state_if(table)) {
    // Cleared before the list is torn down, because a model change could still reach
    // update_empty_title and a width change table_width_changed; both test these pointers for null
    // before using them.
    state->table_header = nullptr;
    state->empty_title = nullptr;
  }
  list_kind.destroy(table);
}

bool table_row_create(Node& row) {
  auto* box = grid_box(row);
  row.outer = gtk::Ref<GtkWidget>::share(box);
  row.inner = row.outer;
  row.container = row.outer;
  return true;
}

void table_row_update(Node& row) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(row.outer.get()), GTK_ACCESSIBLE_STATE_DISABLED,
                              !row.enabled, -1);
  if (auto* item = bound_list_item(row)) set_row_interaction(item, row);
  gtk_grid_layout_set_column_spacing(grid_of(row.outer.get()), rounded_metric("gap.control"));
}

// Puts the cell where it belongs in its row's grid: its own column at wide width; at compact
// width the left or right column, below the cells of its group that rank before it.
void place_cell(Node& cell) {
  auto* row = cell.parent;
  if (row == nullptr || !row->outer || !cell.outer) return;
  auto* box = row->outer.get();
  // col_update also calls this, perhaps before the cell is in the grid. A layout child exists only
  // for a child of the box, so such a cell is left for table_row_append to place.
  if (gtk_widget_get_parent(cell.outer.get()) != box) return;
  bool narrow = compact(cell);
  // At compact width the two columns size themselves, so the trailing one takes what it needs and
  // the expanding main cells the rest.
  gtk_grid_layout_set_column_homogeneous(grid_of(box), !narrow);
  auto* child = GTK_GRID_LAYOUT_CHILD(
      gtk_layout_manager_get_layout_child(gtk_widget_get_layout_manager(box), cell.outer.get()));
  if (!narrow) {
    gtk_grid_layout_child_set_column(child, static_cast<int>(cell.index));
    gtk_grid_layout_child_set_row(child, 0);
    return;
  }
  const Node& column = cell.definition != nullptr ? *cell.definition : cell;
  int rank = phone_rank(column);
  // Counts the columns of the same group that come earlier by rank, then by index. With columns
  // primary, badge, secondary, meta and one without a role, the left side holds primary, secondary
  // and the roleless one in rows 0, 1 and 2, the right side meta in row 0 and badge in row 1.
  // Skipping hidden columns leaves no gap in the rows.
  int above = 0;
  if (column.parent != nullptr) {
    for (const auto& other : column.parent->definitions) {
      if (other.get() == &column || style::prop_is(other->props, "phone-role", "hidden")) continue;
      int other_rank = phone_rank(*other);
      if (trailing(other_rank) != trailing(rank)) continue;
      if (other_rank < rank || (other_rank == rank && other->index < column.index)) ++above;
    }
  }
  gtk_grid_layout_child_set_column(child, trailing(rank) ? 1 : 0);
  gtk_grid_layout_child_set_row(child, above);
}

void table_row_append(Node& row, Node& cell) {
  gtk_widget_set_parent(cell.outer.get(), row.outer.get());
  place_cell(cell);
}

struct CellState : nodes::KindState {
  GtkWidget* value = nullptr;  // Owned by the node's widgets; null when the cell has children.
};

bool col_create(Node& cell) {
  auto& state = cell.state_as<CellState>();
  auto* box = nodes::accessible_box_new(cell, GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  // Only a cell that has no children at creation gets a label for its "value"; otherwise the
  // children are the content.
  if (cell.children.empty()) {
    state.value = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(state.value), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(state.value), true);
    gtk_label_set_xalign(GTK_LABEL(state.value), 0);
    gtk_box_append(GTK_BOX(box), state.value);
  }
  cell.outer = gtk::Ref<GtkWidget>::share(box);
  cell.inner = cell.outer;
  cell.container = cell.outer;
  return true;
}

void col_update(Node& cell) {
  auto* state = cell.state_if<CellState>();
  auto* box = cell.outer.get();
  std::string value(get_string(cell.props, "value").value_or(""));
  // Set even when children take the label's place, so the cell still has a name for assistive
  // technology.
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL, value.c_str(),
                                 -1);
  auto role = get_string(cell.props, "phone-role").value_or("");
  auto* text = state != nullptr ? state->value : nullptr;
  if (compact(cell)) {
    bool end = role == "meta" || role == "badge";
    gtk_widget_set_halign(box, end ? GTK_ALIGN_END : GTK_ALIGN_START);
    gtk_widget_set_hexpand(box, !end);
    if (text != nullptr) {
      bool primary = role == "primary";
      nodes::set_type_class(text, primary ? "body-strong" : "body");
      nodes::set_class(text, "heading", primary);
      nodes::set_class(text, "ravu-tone-muted", role == "secondary");
    }
  } else {
    // The same widget goes back and forth between the widths, so this branch must undo each text
    // class that the compact one may set.
    gtk_widget_set_halign(box, alignment(cell));
    gtk_widget_set_hexpand(box, true);
    if (text != nullptr) {
      nodes::set_type_class(text, "body");
      nodes::set_class(text, "heading", false);
      nodes::set_class(text, "ravu-tone-muted", false);
    }
  }
  if (text != nullptr) {
    gtk_label_set_text(GTK_LABEL(text), value.c_str());
    nodes::set_class(text, "ravu-numeric", nodes::get_bool(cell.props, "numeric", false));
  }
  place_cell(cell);
}

}  // namespace

// The table keeps its data in the list's own ListState, so the list's functions for freeing, rows,
// instances and acts are used unchanged.
const Kind table_kind{
    .name = "table",
    .role = "table",
    .name_prop = "label",
    .create = table_create,
    .update = table_update,
    .destroy = table_destroy,
    .free = list_kind.free,
    .rows = list_kind.rows,
    .instances = list_kind.instances,
    .act = list_kind.act,
};

// Reached only as a table's row template, never named by the runtime.
const Kind table_row_kind{
    .name = "item",
    .role = "row",
    .create = table_row_create,
    .update = table_row_update,
    .props_only = true,
    .append = table_row_append,
    .agent_widget = item_kind.agent_widget,
    .agent_state = item_kind.agent_state,
    .act = item_kind.act,
};

const Kind col_kind{
    .name = "col",
    .role = "cell",
    .name_prop = "value",
    .create = col_create,
    .update = col_update,
};

// Returns early while the window stays on the same side of compact, so other width changes refresh
// nothing. The flag is set before the refresh, because col_update and place_cell read it; bindings
// without an instance are skipped.
void table_width_changed(ListState& state) {
  if (state.list_node == nullptr) return;
  bool now = window_compact(*state.list_node->window);
  if (now == state.compact) return;
  state.compact = now;
  if (state.table_header != nullptr) gtk_widget_set_visible(state.table_header, !now);
  for (auto& binding : state.bindings) {
    if (!binding.instance) continue;
    for (auto& cell : binding.instance->children) nodes::refresh(*cell);
  }
}

// Makes the row template that columns_of finds by its kind, carrying the table's window, id and
// events. Its parent is a plain pointer, so the table must outlive the row.
std::shared_ptr<Node> table_row_new(Node& table) {
  auto row = std::make_shared<Node>();
  row->window = table.window;
  row->kind = &table_row_kind;
  row->id = table.id;
  row->index = 0;
  row->kind_name = "item";
  row->parent = &table;
  row->events = table.events;
  row->enabled = true;
  row->is_definition = true;
  return row;
}

}  // namespace ravu::native::kinds
