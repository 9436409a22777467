#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/kinds/list_model.hpp"
#include "ravu/native/linux/kinds/scrollbar_hush.hpp"
#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/nodes/rows.hpp"

// The state that the files of the list kind share: the model and widgets of one list node and the
// row instances bound to its list items. Internal to the list kinds; main thread only.
namespace ravu::native::kinds {

using nodes::Node;

// A frame tick that knows whether it is still to run.
struct PendingTick {
  gtk::Tick tick;
  bool pending = false;

  bool active() const { return pending; }
  void cancel() {
    tick.cancel();
    pending = false;
  }
  // The lambda returns true to run again at the next frame.
  template <class F>
  void start(GtkWidget* widget, F f) {
    pending = true;
    tick = gtk::Tick::add(widget, [this, f = std::move(f)](GdkFrameClock* clock) mutable {
      bool again = f(clock);
      if (!again) pending = false;
      return again;
    });
  }
};

// A row instance shown by a list item.
struct Binding {
  GtkListItem* item = nullptr;  // Kept alive by the list widget until its teardown.
  std::shared_ptr<Node> instance;
  bool kept = false;  // The instance belongs to the row (its kept instance), not to the item.
};

// Which part of the model a run of row operations changed, announced as one items-changed.
struct ChangeWindow {
  std::uint32_t old_count = 0;
  std::uint32_t first = UINT32_MAX;
  std::uint32_t tail = 0;
  bool sections_changed = false;

  void reset(std::uint32_t count) { *this = {count, UINT32_MAX, count, false}; }
  void widen(std::uint32_t at, std::int64_t tail_limit) {
    first = std::min(first, at);
    auto limit = static_cast<std::uint32_t>(std::max<std::int64_t>(tail_limit, 0));
    tail = std::min(tail, limit);
  }
};

// The list node's model and widgets. The model and its rows live from the first need until the
// node is freed; the widgets and handlers from create to destroy.
struct ListState {
  Node* list_node = nullptr;
  gtk::Ref<RavuListModel> model;
  std::vector<gtk::Connection> model_signals;

  gtk::Ref<GtkSelectionModel> selection;
  gtk::Ref<GtkListItemFactory> item_factory, header_factory;
  gtk::WeakRef<GtkWidget> view;      // The GtkListView or GtkGridView.
  GtkWidget* scroller = nullptr;     // Owned by the node's widgets.
  GtkWidget* empty_label = nullptr;  // Owned by the node's widgets.
  gtk::Ref<GtkWidget> top_header;
  std::vector<gtk::Connection> widget_signals;
  // Handlers on the list widget's adjustments, connected again when they change.
  std::vector<gtk::Connection> adjustment_signals;
  // The factories' handlers stay connected while the list widget lets go of its rows.
  std::vector<gtk::Connection> factory_signals;
  PendingTick header_tick, selection_tick, remount_tick, pane_tick, whole_tick;
  // Keeps the scrollbar down while the view moves only to keep what is seen.
  ScrollbarHush hush;
  // After the row with the keyboard went: the watch on where the window moves the keyboard, the
  // row widget that had it, and the step that brings it back.
  gtk::Connection focus_watch;
  gtk::WeakRef<GtkWidget> focus_before;
  std::uint32_t focus_position = 0;
  gtk::Source focus_back;

  std::string cursor;  // The "cursor" row last given the focus.
  // Where the pointer last moved over the list, in the list's own coordinates.
  std::optional<std::pair<double, double>> pointer;
  std::uint32_t restyled = 0;  // The restyle pass the list last drew its rows in.
  bool at_top = true;
  // After a key of the view's own moved its cursor down: the check that leaves the top for it.
  gtk::Source cursor_moved;
  bool tearing_down = false;
  bool rows_changed = false;
  int view_width = 0;
  double page_height = 0;  // The height of the list's view when it was last laid out.
  std::uint32_t end_count = 0;
  ChangeWindow change;

  std::vector<Binding> bindings;  // Newest first.
  // The rows set aside while a list that stands in for them is shown (an "aside" operation), to
  // be put back by a "back" one.
  std::vector<gtk::Ref<RavuNativeRow>> aside;

  // Late binding: the rows bind only when they come near the viewport.
  bool binds_late = false;
  std::vector<GtkListItem*> stale_items;  // Recycled items waiting to be bound; not in order.
  bool near_valid = false;
  std::uint32_t near_first = 0, near_last = 0;
  double near_value = 0;
  double row_height = 0;
  std::vector<gtk::Connection> near_signals;

  // The row move animation: the rows' old places, waiting for the next layout, then the tick.
  std::unordered_map<std::string, double> move_snapshot;
  gtk::Connection move_layout;
  gtk::Tick move_tick;
  std::int64_t move_start = 0;
  bool move_running = false;

  // The menu room pass: waiting for the next frame, or for the list widget to map.
  gtk::Connection menu_room;
  bool menu_room_wanted = false;
  std::vector<GtkListHeader*> section_headers;  // Bound section headers.
  // A table's column header and empty title (owned by the node's widgets), and whether the window
  // was at compact width when the table was made.
  GtkWidget* table_header = nullptr;
  GtkWidget* empty_title = nullptr;
  bool compact = false;

  GtkWidget* view_widget() const { return view.lock().get(); }
  Binding* binding_of(GtkListItem* item);
  Binding* binding_of(const Node& root);
};

// A table's viewport changed its width: when the window entered or left its compact width, the
// column header shows or hides and the cells of the bound rows are placed again (table.cpp).
void table_width_changed(ListState& state);

// The node's list state, made with its model on first need.
ListState& list_state(Node& list);
// The node's list state when it has one.
ListState* list_state_if(const Node& list);

// The definitions a list's rows are made from: its definition's when it is an instance itself.
nodes::Nodes row_templates(const Node& list);

// The row factory's callbacks (list_rows.cpp).
void connect_row_factory(ListState& state, GtkListItemFactory* factory);
// Binds the list item's row now; `quick` refreshes a recycled instance in changed-only mode.
void bind_row(ListState& state, GtkListItem* item, bool quick);

// Late binding (list_late.cpp): whether rows made from the template depend on their props alone,
// so that binding them later shows the same thing.
bool binds_late(nodes::Nodes templates);
// Sets late binding up on the list widget, for the widget's life.
void bind_late(ListState& state, GtkWidget* view);
// Binds the rows that scrolling brings near.
void watch_late_scroll(ListState& state, GtkAdjustment* adjustment);
// Connects the width, end, top-header and late-binding watches to the list widget's
// adjustments.
void watch_adjustments(ListState& state);
// The list's footed scroller, made on first need around the list widget.
GtkWidget* list_footed(ListState& state);
// Defers the bind of a recycled item far from the viewport; whether it did.
bool defer_bind(ListState& state, GtkListItem* item);
// Takes a torn-down item off the waiting ones.
void forget_stale(ListState& state, GtkListItem* item);
// Binds the waiting items whose positions lie in [first, last].
void freshen_rows(ListState& state, std::uint32_t first, std::uint32_t last);
// The model changed: the near window is void until the next layout.
void near_changed(ListState& state);
// After the model's change: takes the near window again and binds the rows in it.
void near_after_change(ListState& state);
// Lights the row whose key the list's "hovered" names, and only that one.
void light_row(Node& list, Node& root);
// The row's selectable and activatable flags and its cursor.
void set_row_interaction(GtkListItem* item, Node& root);
// The row's hover colour class.
void update_row_hover(Node& root);
// The row's accessible description from its "unread" and "tooltip".
void update_item_description(Node& root);
// Clicks the row: selects it alone, then activates it for a double click or when single clicks
// activate.
void click_row(Node& root, bool twice);
// The row's context-menu node, searched from its top node.
Node* find_menu_node(Node& node);
// Opens the row's context menu when it has a usable one; whether it did.
bool popup_row_menu(Node& root);
// Whether single clicks activate rows of the list.
bool click_activates(const Node& list);

// The row move animation (list_moves.cpp). A row's widget in a list that animates moves sits in a
// move frame, which draws it shifted and faded.
GtkWidget* move_frame_new(GtkWidget* child);
bool is_move_frame(GtkWidget* widget);
// Gives the frame the key of what it holds ("row:" and the row key, "section:" and the section)
// and puts it at rest.
void reset_move_frame(GtkWidget* frame, std::string key);
// What the frame draws now: the offset of its row in pixels and its opacity.
std::pair<double, double> move_frame_pose(GtkWidget* frame);
// Takes the rows' places before a run of row operations, to glide them to their new places.
void snapshot_moves(Node& list, ListState& state);
// Ends a running or pending animation with every row at rest.
void end_moves(ListState& state);

// Places header, footer and heading children (list_headers.cpp).
void list_append(Node& list, Node& child);
// Section headers: the factory that binds them.
gtk::Ref<GtkListItemFactory> section_header_factory(ListState& state);
// The single header of a list without sections that shows the header child.
gtk::Ref<GtkListItemFactory> top_header_factory(ListState& state);
// Asks for the menu room pass: header and footer content keeps an end margin as wide as the
// rows' trailing menu, so that their columns line up.
void request_menu_room(ListState& state);
// Starts a pass asked for while the list widget was unmapped; drops a pending one at unmap.
void menu_room_mapped(ListState& state, bool mapped);
// Binds every bound section header again.
void rebind_section_headers(ListState& state);
// Whether something stands above the first row: the list's top header or the first section's
// title.
bool heads_its_top(const ListState& state);
// Keeps the top header or the first section's title in view while the user rests at the top.
void show_top(ListState& state);

}  // namespace ravu::native::kinds
