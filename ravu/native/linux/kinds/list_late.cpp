/*
 * Keeps the list items whose binding was put off and binds each of them once its row comes near
 * the viewport. defer_bind decides while GTK binds an item and puts distant ones into stale_items;
 * the handlers for layout, scrolling and focus and the lookup by key take them out again through
 * bind_stale. note_near measures the window of near rows after a layout, and reach shifts its
 * edges by what was scrolled since. An item's stale mark and its entry in stale_items are set and
 * cleared together, and while near_valid is false nothing new is deferred.
 */
#include <algorithm>
#include <cmath>

#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"

// Late row binding: a list whose rows depend on their props alone leaves the list items that GTK
// recycles far from the viewport unbound, and binds them as they come near: at layout, on
// scrolling, when the focus moves into them and before a scroll to a row or a lookup by key.
namespace ravu::native::kinds {
namespace {

constexpr const char* kStaleKey = "ravu-stale";
// One below GTK_INVALID_LIST_POSITION, so a clamped range never takes in an item that has no
// position.
constexpr std::uint32_t kLastPosition = 4294967294u;

// 0 means not stale. The mark is restyles() + 1, so that a count of 0 still differs from no mark.
std::uint32_t mark_of(GtkListItem* item) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kStaleKey));
}

double scroll_value(GtkWidget* view) {
  auto* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  return adjustment == nullptr ? 0 : gtk_adjustment_get_value(adjustment);
}

// Clamps before the cast, because casting a negative or too large double to an unsigned integer is
// undefined.
std::uint32_t clamp_position(double value) {
  if (value <= 0) return 0;
  return value >= kLastPosition ? kLastPosition : static_cast<std::uint32_t>(value);
}

// Rows the near window reaches after the view moved by `d` rows.
std::pair<std::uint32_t, std::uint32_t> reach(const ListState& state, double d) {
  // Only the edge in the direction of the move is pushed out, plus one spare row on both sides.
  // With a window of 10 to 50, moving down by 2.3 rows gives 9 to 54, and moving up by 2.3 gives 6
  // to 51.
  double first = static_cast<double>(state.near_first) + std::min(std::floor(d), 0.0) - 1;
  double last = static_cast<double>(state.near_last) + std::max(std::ceil(d), 0.0) + 1;
  return {clamp_position(first), clamp_position(last)};
}

// Needs a row height from note_near, so callers check near_valid first.
double moved_rows(const ListState& state, GtkWidget* view) {
  return (scroll_value(view) - state.near_value) / state.row_height;
}

// Clears the mark and drops the entry before binding, so anything bind_row sets off sees the item
// as no longer stale. The last entry fills the gap, which is why callers walk the vector from its
// end.
void bind_stale(ListState& state, std::size_t at) {
  auto* item = state.stale_items[at];
  auto mark = mark_of(item);
  g_object_set_data(G_OBJECT(item), kStaleKey, nullptr);
  state.stale_items[at] = state.stale_items.back();
  state.stale_items.pop_back();
  // A design change since deferring means the widgets must be styled again in full.
  bind_row(state, item, mark == nodes::restyles() + 1);
}

GtkWidget* row_of(GtkListItem* item) {
  auto* child = gtk_list_item_get_child(item);
  return child == nullptr ? nullptr : gtk_widget_get_parent(child);
}

// Measures the rows now showing and sets the window one screen beyond them on each side. With a
// view of 600 pixels, rows averaging 40 and positions 20 to 34 showing, a screen is 15 rows and
// the window is 5 to 49.
void note_near(ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr) return;
  std::uint32_t lowest = UINT32_MAX, highest = 0;
  double heights = 0;
  int count = 0;
  for (auto& binding : state.bindings) {
    auto* row = row_of(binding.item);
    if (row == nullptr || !gtk_widget_get_child_visible(row)) continue;
    auto position = gtk_list_item_get_position(binding.item);
    if (position == GTK_INVALID_LIST_POSITION) continue;
    lowest = std::min(lowest, position);
    highest = std::max(highest, position);
    heights += gtk_widget_get_height(row);
    ++count;
  }
  // With nothing to measure the old window would mislead, so deferring stops until a later layout.
  if (count == 0) {
    state.near_valid = false;
    return;
  }
  // At least 1, as the height is a divisor here and in moved_rows.
  state.row_height = std::max(1.0, heights / count);
  auto rows = static_cast<std::uint32_t>(std::ceil(gtk_widget_get_height(view) / state.row_height));
  // Compares before adding or subtracting, since the unsigned positions would wrap around at
  // either end.
  state.near_last = highest > kLastPosition - rows ? kLastPosition : highest + rows;
  state.near_first = lowest < rows ? 0 : lowest - rows;
  state.near_value = scroll_value(view);
  state.near_valid = true;
}

void on_layout(ListState& state) {
  // Going down, the entry that bind_stale swaps into the slot was visited before. The check inside
  // the loop covers a bind that shortens the vector further.
  for (auto at = state.stale_items.size(); at-- > 0;) {
    if (at >= state.stale_items.size()) continue;
    auto* item = state.stale_items[at];
    auto* binding = state.binding_of(item);
    auto* row = binding == nullptr ? nullptr : row_of(item);
    if (gtk_list_item_get_item(item) != nullptr && row != nullptr &&
        gtk_widget_get_child_visible(row)) {
      bind_stale(state, at);
    }
  }
  note_near(state);
}

// Binds the rows within two screens around the position.
void freshen_around(ListState& state, std::uint32_t position) {
  auto* view = state.view_widget();
  if (view == nullptr || state.stale_items.empty() || state.row_height <= 0) return;
  // Despite its name this counts rows. A view of 600 pixels with rows of 40 gives 15 * 2 + 1 = 31,
  // so position 100 binds 69 to 131.
  auto screens = std::ceil(gtk_widget_get_height(view) / state.row_height) * 2 + 1;
  auto c = static_cast<std::uint32_t>(screens);
  freshen_rows(state, position < c ? 0 : position - c, clamp_position(double(position) + c));
}

void on_focus(ListState& state, GtkWidget* focus) {
  auto* view = state.view_widget();
  if (view == nullptr || !nodes::contains_focus(view, focus)) return;
  auto holds = [&](GtkListItem* item) {
    auto* row = row_of(item);
    return row != nullptr && nodes::contains_focus(row, focus);
  };
  std::optional<std::uint32_t> position;
  for (auto& binding : state.bindings) {
    if (holds(binding.item)) position = gtk_list_item_get_position(binding.item);
  }
  // Runs after the loop, so that no row is bound while state.bindings is being walked.
  if (position) freshen_around(state, *position);
}

// Runs at each map. The frame clock and the root belong to the window the view is in now, so
// connections to earlier ones are dropped first.
void watch_near(ListState& state, GtkWidget* view) {
  state.near_valid = false;
  state.near_signals.clear();
  if (auto* clock = gtk_widget_get_frame_clock(view)) {
    state.near_signals.push_back(gtk::Connection::connect(
        clock, "layout", [&state](GdkFrameClock*) { on_layout(state); }, true));
  }
  if (auto* root = gtk_widget_get_root(view)) {
    state.near_signals.push_back(gtk::Connection::connect(
        root, "notify::focus-widget",
        [&state](GtkRoot* root, GParamSpec*) { on_focus(state, gtk_root_get_focus(root)); }));
  }
}

// Says whether a template node may wait: it must not emit "visible", must be of a kind that
// depends on its props alone or be text without "announce", and the same must hold for the nodes
// nested in it.
bool late_node(const Node& node) {
  if (nodes::emits(node, "visible")) return false;
  bool plain_text = node.kind_name == "text" && nodes::member(node.props, "announce") == nullptr;
  if (!node.kind->props_only && !plain_text) return false;
  return binds_late(node.definitions);
}

}  // namespace

bool binds_late(nodes::Nodes templates) {
  return std::ranges::all_of(templates, [](const auto& node) { return late_node(*node); });
}

// Turns late binding on for a view. Unmapping drops the window and its signals but leaves the
// stale items in the list for later.
void bind_late(ListState& state, GtkWidget* view) {
  state.binds_late = true;
  state.stale_items.clear();
  state.widget_signals.push_back(gtk::Connection::connect(
      view, "map", [&state](GtkWidget* view) { watch_near(state, view); }));
  state.widget_signals.push_back(gtk::Connection::connect(view, "unmap", [&state](GtkWidget*) {
    state.near_valid = false;
    state.near_signals.clear();
  }));
}

// Binds the rows that scrolling brings near before the next layout measures again.
void watch_late_scroll(ListState& state, GtkAdjustment* adjustment) {
  state.adjustment_signals.push_back(
      gtk::Connection::connect(adjustment, "value-changed", [&state](GtkAdjustment*) {
        auto* view = state.view_widget();
        if (view == nullptr || !state.near_valid || state.stale_items.empty()) return;
        auto [first, last] = reach(state, moved_rows(state, view));
        freshen_rows(state, first, last);
      }));
}

// Returns true when the item was put off and false when the caller has to bind it now. An item
// without a binding is never put off.
bool defer_bind(ListState& state, GtkListItem* item) {
  auto* view = state.view_widget();
  if (!state.binds_late || !state.near_valid || view == nullptr ||
      state.binding_of(item) == nullptr) {
    return false;
  }
  auto position = gtk_list_item_get_position(item);
  auto [first, last] = reach(state, moved_rows(state, view));
  if (position >= first && position <= last) {
    // The caller is about to bind this item, and a mark left behind would have it bound a second
    // time.
    if (mark_of(item) != 0) forget_stale(state, item);
    return false;
  }
  // An item that is stale already keeps its first mark, so a restyle since then is still noticed
  // when it is bound.
  if (mark_of(item) == 0) {
    state.stale_items.push_back(item);
    g_object_set_data(G_OBJECT(item), kStaleKey, GUINT_TO_POINTER(nodes::restyles() + 1));
  }
  return true;
}

void forget_stale(ListState& state, GtkListItem* item) {
  if (mark_of(item) == 0) return;
  g_object_set_data(G_OBJECT(item), kStaleKey, nullptr);
  std::erase(state.stale_items, item);
}

// Binds the stale items with positions from first to last, both included. Items that hold no row
// now stay stale.
void freshen_rows(ListState& state, std::uint32_t first, std::uint32_t last) {
  for (auto at = state.stale_items.size(); at-- > 0;) {
    if (at >= state.stale_items.size()) continue;
    auto* item = state.stale_items[at];
    auto position = gtk_list_item_get_position(item);
    if (gtk_list_item_get_item(item) != nullptr && position >= first && position <= last) {
      bind_stale(state, at);
    }
  }
}

void near_changed(ListState& state) { state.near_valid = false; }

// A model change shifts positions, so a stale item may now lie in the window without any
// scrolling. The window is measured anew and those items are bound.
void near_after_change(ListState& state) {
  if (!state.binds_late || state.view_widget() == nullptr) return;
  note_near(state);
  if (state.near_valid) freshen_rows(state, state.near_first, state.near_last);
}

// Binds stale rows named by their key or by an accessible path that leads to or into them, so that
// a lookup finds their current content.
void list_freshen_named(Node& list, std::optional<std::string_view> key,
                        std::optional<std::string_view> path) {
  auto* state = list_state_if(list);
  if (state == nullptr || state->stale_items.empty()) return;
  std::string prefix;
  if (path) {
    prefix = nodes::accessible_id(list).value_or("list") + "/";
  }
  for (auto at = state->stale_items.size(); at-- > 0;) {
    if (at >= state->stale_items.size()) continue;
    auto* row = static_cast<RavuNativeRow*>(gtk_list_item_get_item(state->stale_items[at]));
    if (row == nullptr) continue;
    const auto& row_key = row_data(row).key;
    bool named = key && *key == row_key;
    if (!named && path) {
      auto whole = prefix + nodes::escaped_key(row_key);
      // The row's path must end where the given path ends or where a slash follows. With "list/a"
      // for the row, "list/a" and "list/a/title" match, but "list/ab" does not.
      named = path->starts_with(whole) &&
              (path->size() == whole.size() || (*path)[whole.size()] == '/');
    }
    if (named) bind_stale(*state, at);
  }
}

}  // namespace ravu::native::kinds
