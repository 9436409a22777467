#include "ravu/native/linux/kinds/list.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <utility>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/kinds/scroll.hpp"
#include "ravu/native/linux/nodes/batch_text.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The list node: a keyed sequence of rows over GTK's list widgets, with selection, activation,
// the end-of-content event, sections and an empty text.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::member;

constexpr const char* kFittedView = "ravu-fitted-view";
constexpr const char* kCapKey = "ravu-max-height-fraction";
constexpr const char* kStateKey = "ravu-list";
// The class of a list whose rows changed under a pointer that has not moved since.
constexpr const char* kPointerResting = "ravu-pointer-resting";

// A scroller's height cap: its share of the window's height, re-applied after every paint while
// it is mapped. Owned by the scroller.
struct CappedHeight {
  double fraction = 0;
  gtk::Connection map, unmap, painted;
};

// In a popover the scroller gives way first to the rest of the content (a field above it, a line
// of key hints below), which keeps its place in the room under the popover's place: the room the
// popover is held to, or down to the window's foot for one that floats over the window.
int room_in_popover(GtkWidget* scroller, GtkWidget* root) {
  auto* popover = gtk_widget_get_ancestor(scroller, GTK_TYPE_POPOVER);
  auto* content = popover == nullptr ? nullptr : gtk_popover_get_child(GTK_POPOVER(popover));
  if (content == nullptr) return -1;
  int room = -1;
  if (GTK_IS_SCROLLED_WINDOW(content)) {
    room = gtk_scrolled_window_get_max_content_height(GTK_SCROLLED_WINDOW(content));
    content = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(content));
  } else if (graphene_rect_t bounds; gtk_widget_compute_bounds(content, root, &bounds)) {
    const int chrome = gtk_widget_get_height(popover) - gtk_widget_get_height(content);
    room = static_cast<int>(std::floor(gtk_widget_get_height(root) - bounds.origin.y)) - chrome -
           static_cast<int>(std::lround(style::metric("gap.control", 0)));
  }
  if (room <= 0 || content == nullptr) return -1;
  int others = gtk_widget_get_height(content) - gtk_widget_get_height(scroller);
  return others > 0 ? std::max(0, room - others) : -1;
}

void apply_cap(GtkWidget* scroller, double fraction) {
  auto* root = GTK_WIDGET(gtk_widget_get_root(scroller));
  if (root == nullptr || gtk_widget_get_height(root) <= 0) return;
  auto height = static_cast<int>(std::floor(gtk_widget_get_height(root) * fraction));
  if (int room = room_in_popover(scroller, root); room >= 0) height = std::min(height, room);
  if (gtk_scrolled_window_get_max_content_height(GTK_SCROLLED_WINDOW(scroller)) != height) {
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), height);
  }
}

// The list state as the node keeps it for its whole life.
struct ListKept : nodes::KindState {
  std::shared_ptr<ListState> state = std::make_shared<ListState>();
};

std::optional<std::uint32_t> whole_above_zero(const json::Object& props, std::string_view name) {
  auto value = nodes::as_u32(member(props, name));
  if (!value || *value == 0) return std::nullopt;
  return value;
}

bool selectable(const Node& list) { return member(list.props, "selection") != nullptr; }

json::Array selected_keys(ListState& state) {
  json::Array keys;
  if (!state.selection) return keys;
  auto* bits = gtk_selection_model_get_selection(state.selection.get());
  auto& rows = model_rows(state.model.get());
  GtkBitsetIter iter;
  guint position = 0;
  for (bool more = gtk_bitset_iter_init_first(&iter, bits, &position); more;
       more = gtk_bitset_iter_next(&iter, &position)) {
    if (position < rows.size()) keys.emplace_back(row_data(rows[position].get()).key);
  }
  gtk_bitset_unref(bits);
  return keys;
}

std::vector<std::uint32_t> selection_positions(ListState& state, const json::Value* value) {
  std::vector<std::uint32_t> out;
  const auto* keys = value == nullptr ? nullptr : value->if_array();
  if (keys == nullptr) return out;
  bool single = GTK_IS_SINGLE_SELECTION(state.selection.get());
  for (const auto& key : *keys) {
    if (key.is_string()) {
      if (auto* row = model_find(state.model.get(), key.get_string())) {
        out.push_back(row_data(row).position);
      }
    }
    if (single) break;
  }
  return out;
}

// A list that does not scroll itself shows its selected row by scrolling the pane around it, once
// the rows and the content around them that the same batch changed have their new places: sought
// before that layout, the row would be found where it stood before (below rows that went away),
// and the pane scrolled for a place it no longer has.
void reveal_in_pane(ListState& state, GtkWidget* view) {
  if (state.list_node == nullptr || get_bool(state.list_node->props, "scrolls", true)) return;
  state.pane_tick.start(view, [&state, waited = false](GdkFrameClock*) mutable {
    if (!std::exchange(waited, true)) return true;
    auto* bits = gtk_selection_model_get_selection(state.selection.get());
    const bool one = gtk_bitset_get_size(bits) == 1;
    const auto position = gtk_bitset_get_minimum(bits);
    gtk_bitset_unref(bits);
    if (!one) return false;
    for (auto& binding : state.bindings) {
      if (binding.item == nullptr || gtk_list_item_get_position(binding.item) != position) continue;
      if (auto* row = binding.instance ? row_widget(*binding.instance) : nullptr) show_whole(row);
      break;
    }
    return false;
  });
}

// Scrolls to the one selected row and moves the list's focus there, so that a key the row takes
// (Enter, which activates it) goes to the row the selection shows.
void scroll_to_selected(ListState& state, GtkWidget* view) {
  auto* bits = gtk_selection_model_get_selection(state.selection.get());
  if (gtk_bitset_get_size(bits) == 1) {
    const auto position = gtk_bitset_get_minimum(bits);
    // A row below the first leaves the top: a pending return to the top (a new set of rows
    // asks for one) would scroll the row straight out of sight again.
    if (position > 0) {
      state.header_tick.cancel();
      state.at_top = false;
    }
    list_scroll_to(view, position, GTK_LIST_SCROLL_FOCUS);
    reveal_in_pane(state, view);
  }
  gtk_bitset_unref(bits);
}

bool laid_out(GtkWidget* view) {
  return gtk_widget_get_mapped(view) && gtk_widget_get_width(view) > 0;
}

// At once when the list is on screen: a key that waited behind the batch that moved the
// selection is handed on right after it, before the next frame. A list not laid out yet does it
// in the frame after its first with a width: rows that came or went while it was hidden have
// their heights only then, and a scroll over the guessed ones leaves the row under the foot.
void scroll_to_selected_soon(ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr) return;
  if (laid_out(view)) {
    state.selection_tick.cancel();
    scroll_to_selected(state, view);
    return;
  }
  if (state.selection_tick.active()) return;
  state.selection_tick.start(view, [&state, frames = 0](GdkFrameClock*) mutable {
    auto* view = state.view_widget();
    if (view == nullptr) return false;
    if (!laid_out(view) || ++frames < 2) return true;
    scroll_to_selected(state, view);
    return false;
  });
}

// A restyle's new sizes are laid out in the next frame, after its tick: the frame after that one
// scrolls over rows of their new heights.
void scroll_to_selected_after_layout(ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr) return;
  state.selection_tick.cancel();
  state.selection_tick.start(view, [&state, frames = 0](GdkFrameClock*) mutable {
    auto* view = state.view_widget();
    if (view == nullptr) return false;
    if (!laid_out(view) || ++frames < 2) return true;
    scroll_to_selected(state, view);
    return false;
  });
}

void set_selection(ListState& state, const std::vector<std::uint32_t>& positions) {
  auto* model = state.selection.get();
  if (model == nullptr || GTK_IS_NO_SELECTION(model)) return;
  auto* wanted = gtk_bitset_new_empty();
  for (auto position : positions) gtk_bitset_add(wanted, position);
  auto* current = gtk_selection_model_get_selection(model);
  bool same = gtk_bitset_equals(wanted, current);
  gtk_bitset_unref(current);
  if (!same) {
    if (GTK_IS_MULTI_SELECTION(model)) {
      auto* mask = gtk_bitset_new_range(0, model_size(state.model.get()));
      gtk_selection_model_set_selection(model, wanted, mask);
      gtk_bitset_unref(mask);
    } else if (positions.empty()) {
      gtk_selection_model_unselect_all(model);
    } else {
      gtk_selection_model_select_item(model, *std::ranges::min_element(positions), true);
    }
    if (positions.size() == 1) scroll_to_selected_soon(state);
  }
  gtk_bitset_unref(wanted);
}

// The row the keys act on ("cursor", a row key) takes the list's focus, and so its outline,
// without being chosen: in a list of several chosen rows it is where the next key lands.
void apply_cursor_prop(Node& list, ListState& state) {
  auto key = get_string(list.props, "cursor").value_or("");
  if (key == state.cursor) return;
  auto* view = state.view_widget();
  auto* row = key.empty() ? nullptr : model_find(state.model.get(), key);
  if (view == nullptr || (row == nullptr && !key.empty())) return;
  state.cursor = key;
  if (row != nullptr && laid_out(view)) {
    list_scroll_to(view, row_data(row).position, GTK_LIST_SCROLL_FOCUS);
  }
}

void apply_selection_prop(Node& list, ListState& state) {
  if (!selectable(list) || !state.selection) return;
  bool was = std::exchange(list.syncing, true);
  set_selection(state, selection_positions(state, member(list.props, "selection")));
  list.syncing = was;
  apply_cursor_prop(list, state);
}

void emit_selection(Node& list, ListState& state) {
  json::Value keys = selected_keys(state);
  nodes::set_prop(list.props, "selection", keys);
  list.echo_sequence += 1;
  nodes::emit(nodes::EventRecord::of(list), "select", json::write(keys), list.echo_sequence);
}

void refresh_empty(Node& list, ListState& state) {
  if (state.empty_label == nullptr) return;
  auto text = get_string(list.props, "empty-text").value_or("");
  const bool none = model_size(state.model.get()) == 0;
  gtk_widget_set_visible(state.empty_label, none && !text.empty());
  // A list that does not scroll is as tall as its rows: without any, and without a text to say
  // so, it takes no room, where its padding would leave an empty band.
  const bool bare = none && text.empty() && !get_bool(list.props, "scrolls", true);
  gtk_widget_set_visible(gtk_widget_get_parent(state.empty_label), !bare);
  if (list.outer) {
    if (bare) {
      gtk_widget_add_css_class(list.outer.get(), "ravu-list-bare");
    } else {
      gtk_widget_remove_css_class(list.outer.get(), "ravu-list-bare");
    }
  }
}

// The change window as one items-changed; then the section headers of rows whose section moved.
void finish_change(ListState& state) {
  auto& change = state.change;
  auto count = model_size(state.model.get());
  if (change.first != UINT32_MAX) {
    model_announce(state.model.get(), change.first, change.old_count - change.first - change.tail,
                   count - change.first - change.tail);
  }
  if (change.sections_changed) rebind_section_headers(state);
  change.reset(count);
}

// The live instance of the row: its kept one, else the one bound to a list item.
Node* row_instance(ListState& state, RowData& row) {
  if (row.kept_instance) return row.kept_instance.get();
  for (auto& binding : state.bindings) {
    if (binding.instance && binding.instance->row_key == row.key) return binding.instance.get();
  }
  return nullptr;
}

std::optional<std::string> update_row(ListState& state, RavuNativeRow* row,
                                      const json::Value& changes, const json::Value* sequences) {
  auto& data = row_data(row);
  auto* model = state.model.get();
  auto old_section = std::string(section_value(model, row));
  auto old_bounds = model_section(model, data.position);
  std::vector<std::shared_ptr<Node>> instance;
  if (auto* node = row_instance(state, data)) instance.push_back(node->shared_from_this());
  auto templates = row_templates(*state.list_node);
  auto item = data.item();
  if (!nodes::update_row(templates.empty() ? templates : templates.first(1), instance, item,
                         data.echoes, changes, sequences)) {
    return "could not store list update";
  }
  set_row_item(model, row, item);
  // A row named by its texts is named again when one of them changes, such as a count.
  if (!instance.empty()) update_item_description(*instance.front());
  if (section_value(model, row) != old_section) {
    model_section_changed(model);
    auto new_bounds = model_section(model, data.position);
    auto start = std::min(old_bounds.first, new_bounds.first);
    auto end = std::max(old_bounds.second, new_bounds.second);
    if (new_bounds.second < model_size(model)) {
      end = std::max(end, model_section(model, new_bounds.second).second);
    }
    state.change.widen(start, static_cast<std::int64_t>(model_size(model)) - end);
    state.change.sections_changed = true;
  }
  return std::nullopt;
}

// Lets go of the instances that rows out of the model kept.
void release_rows(ListState& state, const std::vector<gtk::Ref<RavuNativeRow>>& rows) {
  for (const auto& row : rows) {
    auto& data = row_data(row.get());
    if (!data.kept_instance) continue;
    auto found = std::ranges::find_if(state.bindings, [&](const Binding& binding) {
      return binding.instance == data.kept_instance;
    });
    if (found != state.bindings.end()) {
      gtk_list_item_set_child(found->item, nullptr);
      state.bindings.erase(found);
    }
    nodes::unmount(*data.kept_instance);
    data.kept_instance.reset();
  }
}

std::optional<std::string> remove_run(ListState& state, nodes::RowOps ops, std::size_t& at) {
  finish_change(state);
  std::vector<std::uint32_t> positions;
  // The rows named so far, by position: a run may remove nearly every row of a long list (new
  // search words), and looking each one up in the positions gathered would be quadratic.
  std::vector<bool> named(model_size(state.model.get()));
  std::optional<std::string> error;
  for (; at < ops.size(); ++at) {
    const auto* op = ops[at].if_object();
    auto name = op == nullptr ? std::nullopt : get_string(*op, "op");
    if (!name || *name != "remove") break;
    auto key = get_string(*op, "key");
    auto* row = key ? model_find(state.model.get(), *key) : nullptr;
    if (row == nullptr || named[row_data(row).position]) {
      error = "invalid list remove";
      ++at;
      break;
    }
    named[row_data(row).position] = true;
    positions.push_back(row_data(row).position);
  }
  std::ranges::sort(positions, std::greater<>());
  for (std::size_t i = 0; i < positions.size();) {
    auto j = i + 1;
    while (j < positions.size() && positions[j] + 1 == positions[j - 1]) ++j;
    auto start = positions[j - 1];
    auto count = static_cast<std::uint32_t>(j - i);
    release_rows(state, model_remove_range(state.model.get(), start, count));
    i = j;
  }
  state.change.reset(model_size(state.model.get()));
  --at;
  return error;
}

// "aside" keeps the rows shown apart and shows none; "back" drops the rows shown and shows the
// ones kept apart again, as they were.
std::optional<std::string> base_rows(ListState& state, std::string_view name, bool& inserted) {
  finish_change(state);
  auto* model = state.model.get();
  if (name == "back" && state.aside.empty() && model_size(model) > 0) {
    return "invalid list back";
  }
  auto shown = model_take_all(model);
  release_rows(state, shown);
  if (name == "aside") {
    state.aside = std::move(shown);
  } else {
    inserted = !state.aside.empty();
    model_put_all(model, std::exchange(state.aside, {}));
  }
  state.change.reset(model_size(model));
  state.change.sections_changed = true;
  return std::nullopt;
}

std::optional<std::string> apply_op(ListState& state, nodes::RowOps ops, std::size_t& at,
                                    bool& inserted) {
  auto* op = ops[at].if_object();
  if (op == nullptr) return "invalid list update";
  auto name = get_string(*op, "op").value_or("");
  auto key = get_string(*op, "key");
  auto* model = state.model.get();
  auto count = model_size(model);
  if (name == "insert") {
    auto index = nodes::as_u32(member(*op, "index"));
    if (!key || !index || *index > count || model_find(model, *key) != nullptr) {
      return "invalid list insert";
    }
    auto* item = op->if_contains("row");
    auto text = nodes::insert_row_text(*op);
    auto row = text   ? native_row_from_text(model, *key, *text)
               : item ? native_row_new(model, *key, *item)
                      : nullptr;
    if (!row) return "invalid list row";
    model_insert(model, *index, std::move(row));
    state.change.widen(*index, static_cast<std::int64_t>(count + 1) - (*index + 2));
    inserted = true;
    return std::nullopt;
  }
  if (name == "move") {
    auto index = nodes::as_u32(member(*op, "index"));
    auto* row = key ? model_find(model, *key) : nullptr;
    if (row == nullptr || !index || *index >= count) return "invalid list move";
    auto from = row_data(row).position;
    if (from != *index) {
      model_move(model, from, *index);
      state.change.widen(std::min(from, *index),
                         static_cast<std::int64_t>(count) - (std::max(from, *index) + 2));
    }
    return std::nullopt;
  }
  if (name == "remove") return remove_run(state, ops, at);
  if (name == "aside" || name == "back") return base_rows(state, name, inserted);
  auto* row = key ? model_find(model, *key) : nullptr;
  const auto* changes = member(*op, "row");
  if (row == nullptr || changes == nullptr || !changes->is_object()) return "invalid list update";
  return update_row(state, row, *changes, member(*op, "seq"));
}

// The widget in the list that has the keyboard, or none.
GtkWidget* focus_within(GtkWidget* view) {
  auto* root = view == nullptr ? nullptr : gtk_widget_get_root(view);
  auto* focus = root == nullptr ? nullptr : gtk_root_get_focus(root);
  return nodes::contains_focus(view, focus) ? focus : nullptr;
}

// Puts the keyboard on the selected row, or else on the row now at the place of the one that had
// it.
void focus_list(ListState& state) {
  auto* view = state.view_widget();
  const auto count = model_size(state.model.get());
  if (view == nullptr || count == 0) return;
  auto* bits = gtk_selection_model_get_selection(state.selection.get());
  const auto position = gtk_bitset_get_size(bits) == 1 ? gtk_bitset_get_minimum(bits)
                                                       : std::min(state.focus_position, count - 1);
  gtk_bitset_unref(bits);
  list_scroll_to(view, position, GTK_LIST_SCROLL_FOCUS);
  if (focus_within(view) != nullptr) return;
  for (auto& binding : state.bindings) {
    if (gtk_list_item_get_position(binding.item) != position || !binding.instance) continue;
    if (auto* row = row_widget(*binding.instance)) gtk_widget_grab_focus(row);
    return;
  }
}

// The row that had the keyboard went with the rows taken out. Its widget keeps the keyboard, out
// of the window, until the window hands it to its first control, where Enter would press that
// control instead of opening a row. So the first time the keyboard moves after that, while its
// old widget is out of the list, it comes back to the list instead. A keyboard that moved while
// its widget was still in the list (to a field, say), or into the list, is left alone.
void keep_focus_in_list(ListState& state, GtkWidget* focus) {
  auto* view = state.view_widget();
  auto* root = view == nullptr ? nullptr : gtk_widget_get_root(view);
  if (root == nullptr) return;
  state.focus_watch.disconnect();
  state.focus_before.set(focus);
  state.focus_position = 0;
  for (auto& binding : state.bindings) {
    auto* row = binding.instance ? row_widget(*binding.instance) : nullptr;
    if (row != nullptr && nodes::contains_focus(row, focus)) {
      state.focus_position = gtk_list_item_get_position(binding.item);
    }
  }
  state.focus_watch = gtk::Connection::connect(
      root, "notify::focus-widget", [owner = &state](GtkWidget* root, GParamSpec*) {
        auto* focus = gtk_root_get_focus(GTK_ROOT(root));
        if (focus == nullptr) return;
        auto& state = *owner;  // The handler, and what it holds, go with the disconnection.
        auto* view = state.view_widget();
        auto before = state.focus_before.lock();
        // Someone who clicked into a field meant to go there, and a view that moved the keys
        // elsewhere meant it too.
        const bool fell_out = view != nullptr && !nodes::focus_asked() &&
                              !nodes::contains_focus(view, focus) && !GTK_IS_EDITABLE(focus) &&
                              (!before || !gtk_widget_is_ancestor(before.get(), view));
        state.focus_watch.disconnect();
        if (!fell_out) return;
        // Moved again once the window has finished moving it.
        state.focus_back = gtk::Source::idle(G_PRIORITY_DEFAULT, [&state] { focus_list(state); });
      });
}

std::optional<std::string> list_ops(Node& list, ListState& state, nodes::RowOps ops) {
  auto* focus = focus_within(state.view_widget());
  const auto count_before = model_size(state.model.get());
  state.change.reset(count_before);
  bool inserted = false;
  std::optional<std::string> error;
  for (std::size_t at = 0; at < ops.size() && !error; ++at) {
    error = apply_op(state, ops, at, inserted);
  }
  finish_change(state);
  if (list.mounted) refresh_empty(list, state);
  if (inserted && list.focus_pending) {
    list.focus_pending = false;
    nodes::focus(list);
  }
  if (focus != nullptr && model_size(state.model.get()) < count_before) {
    keep_focus_in_list(state, focus);
  }
  return error;
}

bool only_updates(nodes::RowOps ops) {
  return std::ranges::all_of(ops, [](const json::Value& op) {
    const auto* fields = op.if_object();
    return fields != nullptr && get_string(*fields, "op") == "update";
  });
}

std::optional<std::string> list_rows(Node& list, nodes::RowOps ops) {
  auto& state = list_state(list);
  if (!list.mounted) return list_ops(list, state, ops);
  std::optional<json::Array> before;
  if (!only_updates(ops)) {
    before = selected_keys(state);
    if (state.pointer && list.outer) gtk_widget_add_css_class(list.outer.get(), kPointerResting);
  }
  snapshot_moves(list, state);
  bool was = std::exchange(list.syncing, true);
  auto error = list_ops(list, state, ops);
  list.syncing = was;
  if (!error && before) {
    auto after = selected_keys(state);
    if (!nodes::same(json::Value(after), json::Value(*before))) emit_selection(list, state);
  }
  apply_selection_prop(list, state);
  return error;
}

// Reconciles the rows of a list inside a row with its "items".
void sync_items(Node& list, ListState& state) {
  auto* model = state.model.get();
  state.change.reset(model_size(model));
  const auto* items = member(list.props, "items");
  const auto* entries = items == nullptr ? nullptr : items->if_array();
  std::uint32_t i = 0;
  bool placed = false, all_new = true;
  if (entries != nullptr) {
    for (const auto& entry : *entries) {
      const auto* fields = entry.if_object();
      auto key = fields == nullptr ? std::nullopt : get_string(*fields, "key");
      const auto* item = fields == nullptr ? nullptr : member(*fields, "row");
      if (!key || item == nullptr || !item->is_object()) continue;
      auto count = model_size(model);
      auto* row = model_find(model, *key);
      if (row == nullptr) {
        auto made = native_row_new(model, *key, *item);
        if (!made) continue;
        model_insert(model, i, std::move(made));
        state.change.widen(i, static_cast<std::int64_t>(count + 1) - (i + 2));
      } else {
        auto at = row_data(row).position;
        if (at < i) continue;
        all_new = false;
        if (at != i) {
          model_move(model, at, i);
          state.change.widen(i, static_cast<std::int64_t>(count) - (at + 2));
        }
        update_row(state, row, *item, member(*fields, "seq"));
      }
      placed = true;
      ++i;
    }
  }
  finish_change(state);
  if (i < model_size(model)) model_remove_range(model, i, model_size(model) - i);
  state.change.reset(model_size(model));
  if (placed && all_new) {
    // An entirely new set starts at the top: its first row, or what stands above that row, which
    // scrolling to the row would hide.
    if (heads_its_top(state)) {
      state.at_top = true;
      show_top(state);
    } else if (auto* view = state.view_widget()) {
      list_scroll_to(view, 0, GTK_LIST_SCROLL_NONE);
    }
  }
}

void on_activate(ListState& state, guint position) {
  auto* list = state.list_node;
  if (list == nullptr) return;
  auto templates = row_templates(*list);
  auto& rows = model_rows(state.model.get());
  if (templates.empty() || position >= rows.size()) return;
  const auto& key = row_data(rows[position].get()).key;
  nodes::EventText text{.window_id = list->window->window_id,
                        .label = list->window->label,
                        .generation = list->window->generation,
                        .node_id = templates.front()->id,
                        .event = "activate"};
  if (list->row_key) {
    text.key = *list->row_key;
    text.item = key;
  } else {
    text.key = key;
  }
  // Opening a row may open a window or move the focus: what is typed right after Enter or the
  // click waits for the answer, and goes where it puts the focus.
  if (nodes::emits(*templates.front(), "activate")) text.hold = nodes::hold_keys(*list->window);
  nodes::emit_event(text);
}

void watch_end(ListState& state, GtkAdjustment* adjustment, bool changed) {
  auto* list = state.list_node;
  if (list == nullptr || state.tearing_down) return;
  if (changed) {
    state.rows_changed = false;
  } else if (state.rows_changed) {
    return;
  }
  auto count = model_size(state.model.get());
  auto page = gtk_adjustment_get_page_size(adjustment);
  if (count == 0 || count == state.end_count || page <= 0) return;
  if (gtk_adjustment_get_upper(adjustment) > gtk_adjustment_get_value(adjustment) + 2 * page) {
    return;
  }
  state.end_count = count;
  nodes::emit(nodes::EventRecord::of(*list), "end");
}

bool has_hide_below(nodes::Nodes nodes) {
  for (const auto& node : nodes) {
    if (member(node->props, "hide-below") != nullptr) return true;
    if (keyed_list(*node)) continue;
    if (has_hide_below(node->definitions) || has_hide_below(node->children)) return true;
  }
  return false;
}

// Schedules a remount at the next frame when the width can change what the rows show.
void remount_rows(ListState& state) {
  auto* list = state.list_node;
  auto* view = state.view_widget();
  if (list == nullptr || view == nullptr || state.remount_tick.active()) return;
  if (list->kind_name != "table" && !has_hide_below(row_templates(*list)) &&
      !has_hide_below(list->children)) {
    return;
  }
  state.remount_tick.start(view, [&state](GdkFrameClock*) {
    if (state.list_node == nullptr) return false;
    if (state.list_node->kind_name == "table") table_width_changed(state);
    nodes::remount(*state.list_node);
    return false;
  });
}

void watch_width(ListState& state, GtkAdjustment* adjustment) {
  auto width = static_cast<int>(std::lround(gtk_adjustment_get_page_size(adjustment)));
  if (width == state.view_width || state.tearing_down) return;
  state.view_width = width;
  remount_rows(state);
}

// The row of the view that holds the keyboard focus, if one does.
GtkWidget* focused_row(GtkWidget* view) {
  auto* root = gtk_widget_get_root(view);
  auto* at = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  while (at != nullptr && gtk_widget_get_parent(at) != view) at = gtk_widget_get_parent(at);
  return at;
}

// Scrolls the least that brings the row wholly into the view, or its top when it is taller.
void bring_whole(GtkWidget* view, GtkWidget* row, GtkAdjustment* adjustment) {
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(row, view, &bounds)) return;
  const double top = bounds.origin.y, bottom = top + bounds.size.height;
  const double height = gtk_widget_get_height(view);
  double by = 0;
  if (top < 0 || bounds.size.height > height) {
    by = top;
  } else if (bottom > height) {
    by = bottom - height;
  }
  if (std::abs(by) >= 0.5) {
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + by);
  }
}

// A view made shorter (a bar above it came, the window lowered) keeps the row with the keyboard
// whole when it was: the toolkit keeps that row at the same fraction of the height, which cuts
// it off at the edge when it stood near one. It is mended once the new height is laid out.
void keep_focused_whole(ListState& state, GtkAdjustment* adjustment) {
  const double page = gtk_adjustment_get_page_size(adjustment);
  const double before = std::exchange(state.page_height, page);
  auto* view = state.view_widget();
  if (view == nullptr || page <= 0 || before - page < 0.5) return;
  // The toolkit's keeping of its rows and the mend below move the view, which the person does not
  // see as a scroll: the scrollbar stays down for them.
  if (auto* window = gtk_widget_get_ancestor(view, GTK_TYPE_SCROLLED_WINDOW)) {
    state.hush.start(GTK_SCROLLED_WINDOW(window));
  }
  auto* row = focused_row(view);
  if (row == nullptr) return;
  gtk::WeakRef<GtkWidget> kept(row);
  state.whole_tick.start(view, [&state, kept](GdkFrameClock*) {
    auto* view = state.view_widget();
    auto row = kept.lock();
    if (view == nullptr || !row || gtk_widget_get_parent(row.get()) != view) return false;
    if (auto* down = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view))) {
      bring_whole(view, row.get(), down);
    }
    return false;
  });
}

// The list item widget of the bound item: the view's child that holds the row.
GtkWidget* item_widget(GtkListItem* item) {
  auto* child = gtk_list_item_get_child(item);
  return child == nullptr ? nullptr : gtk_widget_get_parent(child);
}

// Whether the view has laid the row out within its height.
bool in_sight(GtkWidget* view, GtkWidget* row) {
  graphene_rect_t bounds;
  if (!gtk_widget_get_child_visible(row) || gtk_widget_get_height(row) <= 0 ||
      !gtk_widget_compute_bounds(row, view, &bounds)) {
    return false;
  }
  return bounds.origin.y < gtk_widget_get_height(view) && bounds.origin.y + bounds.size.height > 0;
}

// The view's own keys that move its cursor down: End, the page key and the arrow, with or without
// the keys that extend the selection.
bool moves_cursor_down(guint key) {
  switch (key) {
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return true;
    default: return false;
  }
}

// After a key of the view's own took the keyboard to a row below those in sight: the view
// scrolls to it on its next layout, and so leaves the top. The rows measured on the way change
// the height of all the rows before the place scrolled to is seen, and a list kept at the top
// would take that change for one to stay at the top through: it scrolled back up, leaving the
// keyboard on an unmapped row far below, which a screen reader does not find. The row the view
// has just made or moved to take the keyboard has no place of its own yet, so it is told by its
// position among the rows in sight.
void leave_top_for_cursor(ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr || state.tearing_down || !state.at_top) return;
  auto* row = focused_row(view);
  if (row == nullptr) return;
  std::optional<std::uint32_t> focused;
  std::uint32_t last_in_sight = 0;
  for (const auto& binding : state.bindings) {
    auto* widget = item_widget(binding.item);
    auto position = gtk_list_item_get_position(binding.item);
    if (widget == nullptr || position == GTK_INVALID_LIST_POSITION) continue;
    if (widget == row) {
      focused = position;
    } else if (in_sight(view, widget)) {
      last_in_sight = std::max(last_in_sight, position);
    }
  }
  if (!focused || *focused <= last_in_sight) return;
  state.header_tick.cancel();
  state.at_top = false;
}

// Watches the view's own keys that move its cursor down while the list is kept at its top. The
// view moves the keyboard as it handles the key, and scrolls at its next layout: the check runs
// in between, once the key is handled and before the frame. Only these keys leave the top so:
// the keyboard moved otherwise (Tab, a row taken out from under it, a window putting it back)
// keeps the list where it stands, and a selection moved by the window leaves the top as it scrolls
// to it.
void leave_top_with_the_keys(ListState& state, GtkWidget* view) {
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  state.widget_signals.push_back(gtk::Connection::connect(
      keys, "key-pressed",
      [&state](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
        if (!state.at_top || state.tearing_down || !moves_cursor_down(key)) return false;
        state.cursor_moved =
            gtk::Source::idle(G_PRIORITY_HIGH, [&state] { leave_top_for_cursor(state); });
        return false;
      }));
  gtk_widget_add_controller(view, keys);
}

void watch_top(ListState& state, GtkAdjustment* adjustment, bool changed) {
  if (state.tearing_down) return;
  if (changed) {
    if (state.at_top) show_top(state);
  } else if (!state.header_tick.active()) {
    state.at_top =
        gtk_adjustment_get_value(adjustment) - gtk_adjustment_get_lower(adjustment) < 0.5;
  }
}

// A list that grows with its rows rather than scrolling: one that does not scroll, or one in a
// popover or dialog with no scroller, split or fixed height on the way.
bool sized_to_rows(const Node& list) {
  if (!get_bool(list.props, "scrolls", true)) return true;
  for (const auto* at = list.parent; at != nullptr; at = at->parent) {
    if (at->kind_name == "scroll" || at->kind_name == "split" ||
        member(at->props, "height") != nullptr) {
      return false;
    }
    if (at->kind_name == "popover" || at->kind_name == "dialog") return true;
  }
  return false;
}

// The stacked layout of a list's outer box that, for a list that does not scroll, reserves the
// height its wrapped rows need at the offered width.
void fitted_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                    int* natural) {
  *minimum = *natural = 0;
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    int child_min = 0, child_nat = 0;
    gtk_widget_measure(child, orientation, for_size, &child_min, &child_nat, nullptr, nullptr);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
      *minimum = std::max(*minimum, child_min);
      *natural = std::max(*natural, child_nat);
    } else {
      *minimum += child_min;
      *natural += child_nat;
    }
  }
}

void fitted_allocate(GtkWidget* box, int width, int height, int) {
  int y = 0;
  GtkWidget* last = nullptr;
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (gtk_widget_should_layout(child)) last = child;
  }
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    int natural = 0;
    if (child != last) {
      gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr,
                         nullptr);
    } else {
      natural = std::max(height - y, 0);
    }
    GtkAllocation at{0, y, width, natural};
    gtk_widget_size_allocate(child, &at, -1);
    y += natural;
  }
}

// A focused row takes Space to select itself before the window's shortcuts hear it. Offer a
// plain Space on a row to the window first, so that a Space shortcut acts; the row still selects
// when none does.
void offer_space_to_window(GtkWidget* view) {
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey* controller, guint key, guint, GdkModifierType modifiers,
                     gpointer) -> gboolean {
        if (key != GDK_KEY_space || (modifiers & gtk_accelerator_get_default_mod_mask()) != 0) {
          return false;
        }
        auto* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        auto* root = gtk_widget_get_root(view);
        auto* focus = root == nullptr ? nullptr : gtk_root_get_focus(root);
        if (focus == nullptr || gtk_widget_get_parent(focus) != view) return false;
        return gtk_event_controller_key_forward(controller, GTK_WIDGET(root));
      }),
      nullptr);
  gtk_widget_add_controller(view, keys);
}

GtkWidget* make_view(Node& list, ListState& state, nodes::Nodes templates) {
  auto* selection = GTK_SELECTION_MODEL(state.selection.get());
  auto factory = state.item_factory.get();
  if (auto columns = whole_above_zero(list.props, "columns")) {
    auto* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(g_object_ref(selection)),
                                   GTK_LIST_ITEM_FACTORY(g_object_ref(factory)));
    gtk_widget_add_css_class(grid, "ravu-grid");
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), *columns);
    bool fluid = !templates.empty() && !templates.front()->definitions.empty() &&
                 member(templates.front()->definitions.front()->props, "width") != nullptr;
    gtk_grid_view_set_min_columns(GTK_GRID_VIEW(grid), fluid ? 1 : *columns);
    return grid;
  }
  if (auto rows = whole_above_zero(list.props, "rows")) {
    auto* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(g_object_ref(selection)),
                                   GTK_LIST_ITEM_FACTORY(g_object_ref(factory)));
    gtk_orientable_set_orientation(GTK_ORIENTABLE(grid), GTK_ORIENTATION_HORIZONTAL);
    gtk_grid_view_set_min_columns(GTK_GRID_VIEW(grid), *rows);
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), *rows);
    return grid;
  }
  auto* view = gtk_list_view_new(GTK_SELECTION_MODEL(g_object_ref(selection)),
                                 GTK_LIST_ITEM_FACTORY(g_object_ref(factory)));
  if (style::prop_is(list.props, "orientation", "horizontal")) {
    gtk_orientable_set_orientation(GTK_ORIENTABLE(view), GTK_ORIENTATION_HORIZONTAL);
  }
  return view;
}

void make_selection_model(Node& list, ListState& state) {
  auto* model = G_LIST_MODEL(g_object_ref(state.model.get()));
  if (!selectable(list)) {
    state.selection =
        gtk::Ref<GtkSelectionModel>::adopt(GTK_SELECTION_MODEL(gtk_no_selection_new(model)));
  } else if (style::prop_is(list.props, "select", "multiple")) {
    state.selection =
        gtk::Ref<GtkSelectionModel>::adopt(GTK_SELECTION_MODEL(gtk_multi_selection_new(model)));
  } else {
    auto* single = gtk_single_selection_new(model);
    gtk_single_selection_set_autoselect(single, false);
    gtk_single_selection_set_can_unselect(single, true);
    state.selection = gtk::Ref<GtkSelectionModel>::adopt(GTK_SELECTION_MODEL(single));
  }
}

void add_list_classes(Node& list, GtkWidget* view) {
  if (member(list.props, "section-gap") != nullptr) {
    gtk_widget_add_css_class(view, "ravu-section-gapped");
  }
  if (auto fill = get_string(list.props, "selected-fill")) {
    if (auto name = style::color_class("ravu-selected", *fill, false)) {
      gtk_widget_add_css_class(view, name->c_str());
      gtk_widget_add_css_class(view, "ravu-selected-filled");
    }
  }
  if (const auto* separators = member(list.props, "separators")) {
    if (separators->is_bool()) {
      gtk_widget_add_css_class(view, separators->get_bool() ? "ravu-separators" : "ravu-unruled");
    }
  }
}

GtkWidget* make_scroller(Node& list, GtkWidget* view) {
  auto* scroller = nodes::scroller_new();
  bool horizontal = style::prop_is(list.props, "orientation", "horizontal");
  // Sized to its rows both ways from the start; list_update says why.
  if (sized_to_rows(list)) {
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), true);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), true);
  }
  if (GTK_IS_GRID_VIEW(view) && !whole_above_zero(list.props, "rows")) {
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
  }
  if (style::prop_is(list.props, "gutter", "auto")) {
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), false);
  }
  if (horizontal) {
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), true);
  }
  cap_to_window(scroller, nodes::get_number(list.props, "max-height-fraction", 0));
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
  return scroller;
}

void connect_view(ListState& state, GtkWidget* view) {
  auto& signals = state.widget_signals;
  signals.push_back(gtk::Connection::connect(
      state.selection.get(), "selection-changed", [&state](GtkSelectionModel*, guint, guint) {
        auto* list = state.list_node;
        if (list == nullptr || list->syncing || state.tearing_down) return;
        emit_selection(*list, state);
      }));
  signals.push_back(gtk::Connection::connect(
      view, "activate", [&state](GtkWidget*, guint at) { on_activate(state, at); }));
  auto* shortcuts = gtk_shortcut_controller_new();
  auto open_menu = [](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
    return gtk::guarded("row menu key", [&] {
      auto& state = *static_cast<ListState*>(data);
      auto* focus = gtk_root_get_focus(gtk_widget_get_root(widget));
      for (auto& binding : state.bindings) {
        auto* row = binding.instance ? row_widget(*binding.instance) : nullptr;
        if (row == nullptr || !nodes::contains_focus(row, focus)) continue;
        popup_row_menu(*binding.instance);
        return true;
      }
      return false;
    });
  };
  for (const char* trigger : {"Menu", "<Shift>F10"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger),
                         gtk_callback_action_new(open_menu, &state, nullptr)));
  }
  gtk_widget_add_controller(view, shortcuts);

  watch_adjustments(state);
}

// The change watch: re-arms "end" when rows go, keeps the top header in view, and voids the near
// window of late binding; after the list widget has seen the change, the near rows are bound.
void watch_model(ListState& state) {
  state.model_signals.push_back(gtk::Connection::connect(
      state.model.get(), "items-changed", [&state](GListModel*, guint, guint removed, guint added) {
        if (removed > added) {
          state.end_count = 0;
          state.rows_changed = true;
        } else if (removed != added) {
          state.rows_changed = true;
        }
        if (state.at_top) show_top(state);
        near_changed(state);
      }));
  state.model_signals.push_back(gtk::Connection::connect(
      state.model.get(), "items-changed",
      [&state](GListModel*, guint, guint, guint) { near_after_change(state); }, true));
}

bool list_create(Node& list) {
  auto& state = list_state(list);
  state.restyled = nodes::restyles();
  auto templates = row_templates(list);
  state.item_factory = gtk::Ref<GtkListItemFactory>::adopt(gtk_signal_list_item_factory_new());
  connect_row_factory(state, state.item_factory.get());
  make_selection_model(list, state);
  auto* view = make_view(list, state, templates);
  offer_space_to_window(view);
  leave_top_with_the_keys(state, view);
  state.view.set(view);
  if (model_section_field(state.model.get()) && GTK_IS_LIST_VIEW(view)) {
    state.header_factory = section_header_factory(state);
    gtk_list_view_set_header_factory(GTK_LIST_VIEW(view), state.header_factory.get());
  }
  add_list_classes(list, view);
  state.scroller = make_scroller(list, view);
  state.at_top = true;
  g_object_set_data(G_OBJECT(view), kStateKey, &state);
  state.widget_signals.push_back(gtk::Connection::connect(
      view, "map", [&state](GtkWidget*) { menu_room_mapped(state, true); }));
  state.widget_signals.push_back(gtk::Connection::connect(
      view, "unmap", [&state](GtkWidget*) { menu_room_mapped(state, false); }));
  if (get_bool(list.props, "animate-moves", false)) {
    state.widget_signals.push_back(
        gtk::Connection::connect(view, "unmap", [&state](GtkWidget*) { end_moves(state); }));
  }
  if (GTK_IS_LIST_VIEW(view) && !style::prop_is(list.props, "orientation", "horizontal") &&
      !get_bool(list.props, "animate-moves", false) && binds_late(templates)) {
    bind_late(state, view);
  }
  connect_view(state, view);

  auto* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), state.scroller);
  state.empty_label = gtk_label_new(nullptr);
  gtk_widget_set_halign(state.empty_label, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(state.empty_label, GTK_ALIGN_CENTER);
  gtk_widget_set_can_target(state.empty_label, false);
  gtk_label_set_wrap(GTK_LABEL(state.empty_label), true);
  gtk_label_set_justify(GTK_LABEL(state.empty_label), GTK_JUSTIFY_CENTER);
  for (const char* name : {"ravu-list-empty", "ravu-type-body", "ravu-tone-muted"}) {
    gtk_widget_add_css_class(state.empty_label, name);
  }
  gtk_widget_set_visible(state.empty_label, false);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), state.empty_label);
  gtk_widget_set_vexpand(overlay, true);

  auto* outer = nodes::accessible_box_new(list, GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(outer), true);
  gtk_box_append(GTK_BOX(outer), overlay);
  if (member(list.props, "scrolls") != nullptr) {
    gtk_widget_set_layout_manager(outer, gtk::lambda_layout(fitted_measure, fitted_allocate,
                                                            GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                             .release());
    g_object_set_data(G_OBJECT(outer), kFittedView, view);
  }
  gtk_widget_add_css_class(
      outer, style::prop_is(list.props, "orientation", "horizontal") ? "ravu-shelf" : "ravu-list");
  if (style::prop_is(list.props, "surface", "none")) {
    gtk_widget_add_css_class(outer, "ravu-surfaceless");
  }
  if (auto variant = get_string(list.props, "row-variant");
      variant && style::category_name(*variant)) {
    gtk_widget_add_css_class(outer, std::format("ravu-rows-{}", *variant).c_str());
  }
  state.widget_signals.push_back(gtk::Connection::connect(outer, "map", [](GtkWidget* box) {
    for (auto* at = gtk_widget_get_parent(box); at != nullptr; at = gtk_widget_get_parent(at)) {
      if (gtk_widget_has_css_class(at, "ravu-card")) {
        gtk_widget_set_overflow(at, GTK_OVERFLOW_HIDDEN);
        break;
      }
    }
  }));
  // Rows that slide under a pointer at rest, as rows leave or come, are not lit by it (the row
  // operations mark the list so); only a pointer that moves lights the row it is on again.
  auto* motion = gtk_event_controller_motion_new();
  gtk_widget_add_controller(outer, motion);
  state.widget_signals.push_back(gtk::Connection::connect(
      motion, "motion", [&state, outer](GtkEventControllerMotion*, double x, double y) {
        if (state.pointer == std::pair(x, y)) return;
        state.pointer = std::pair(x, y);
        gtk_widget_remove_css_class(outer, kPointerResting);
      }));
  state.widget_signals.push_back(gtk::Connection::connect(
      motion, "leave", [&state](GtkEventControllerMotion*) { state.pointer.reset(); }));
  list.outer = gtk::Ref<GtkWidget>::share(outer);
  list.inner = gtk::Ref<GtkWidget>::share(view);
  return true;
}

bool sidebar_width(const Node& list) {
  for (const auto* at = &list; at != nullptr; at = at->parent) {
    if (auto width = get_string(at->props, "width")) return *width == "sidebar";
  }
  return false;
}

void list_update(Node& list) {
  auto& state = list_state(list);
  if (state.tearing_down) return;
  if (list.definition != nullptr) sync_items(list, state);
  auto* view = state.view_widget();
  if (view == nullptr) return;
  if (const auto* scrolls = member(list.props, "scrolls");
      scrolls != nullptr && scrolls->is_bool()) {
    auto* scroller = GTK_SCROLLED_WINDOW(state.scroller);
    gtk_scrolled_window_set_policy(scroller, GTK_POLICY_AUTOMATIC,
                                   scrolls->get_bool() ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
    auto fraction = nodes::get_number(list.props, "max-height-fraction", 0);
    bool fitted = sized_to_rows(list);
    gtk_scrolled_window_set_propagate_natural_height(scroller,
                                                     fitted || (fraction > 0 && fraction <= 1));
    // A list that grows with its rows asks for their width too, or a popover holding it would
    // shrink it to the scroller's minimum and wrap every row.
    gtk_scrolled_window_set_propagate_natural_width(scroller, fitted);
  }
  bool sidebar = sidebar_width(list) && !style::prop_is(list.props, "surface", "none");
  if (sidebar) {
    gtk_widget_add_css_class(view, "navigation-sidebar");
  } else {
    gtk_widget_remove_css_class(view, "navigation-sidebar");
  }
  // A list whose rows take the focus is one stop on the way through the window: Tab enters it on
  // its current row and leaves it after that row, and the arrows move between its rows. Rows that
  // are only holders of controls leave Tab to go through those controls, row by row.
  if (GTK_IS_LIST_VIEW(view)) {
    bool rows_focus = sidebar || selectable(list) || click_activates(list);
    gtk_list_view_set_tab_behavior(GTK_LIST_VIEW(view),
                                   rows_focus ? GTK_LIST_TAB_ITEM : GTK_LIST_TAB_ALL);
  }
  auto empty = get_string(list.props, "empty-text").value_or("");
  gtk_label_set_text(GTK_LABEL(state.empty_label), std::string(empty).c_str());
  if (GTK_IS_LIST_VIEW(view)) {
    gtk_list_view_set_single_click_activate(GTK_LIST_VIEW(view),
                                            !selectable(list) && click_activates(list));
  } else if (GTK_IS_GRID_VIEW(view)) {
    gtk_grid_view_set_single_click_activate(GTK_GRID_VIEW(view),
                                            !selectable(list) && click_activates(list));
  }
  auto label = std::string(get_string(list.props, "label").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 -1);
  // Its scroller can take the focus too, and a screen reader says the same name there.
  if (state.scroller != nullptr) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(state.scroller), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
  }
  if (list.mounted) refresh_empty(list, state);
  apply_selection_prop(list, state);
  // A new design gives the rows other heights, and a list that fitted its pane in one design is
  // back at its top in the next: its chosen row is shown again once the rows have them.
  if (std::exchange(state.restyled, nodes::restyles()) != nodes::restyles()) {
    scroll_to_selected_after_layout(state);
  }
  remount_rows(state);
  for (auto& binding : state.bindings) {
    if (binding.instance) light_row(list, *binding.instance);
  }
  place_list_top(list);
  nodes::apply_style(list, std::nullopt);
}

void end_widgets(ListState& state) {
  end_moves(state);
  state.menu_room.disconnect();
  state.menu_room_wanted = false;
  state.header_tick.cancel();
  state.selection_tick.cancel();
  state.remount_tick.cancel();
  state.pane_tick.cancel();
  state.focus_watch.disconnect();
  state.focus_back = {};
  state.cursor_moved = {};
  state.tearing_down = true;
  state.widget_signals.clear();
  if (auto view = state.view.lock()) {
    // First the view gives up the keyboard and unmaps its rows while it still holds them all.
    // Dropping the model of a shown view takes its rows away one by one with the focus in one of
    // them: the focus leaving that row asks the view to scroll to another among rows half gone,
    // and the window kept its focus on a row that stood in it no more.
    auto* widget = view.get();
    if (auto* root = gtk_widget_get_root(widget)) {
      auto* focus = gtk_root_get_focus(root);
      if (focus != nullptr && gtk_widget_is_ancestor(focus, widget)) {
        gtk_root_set_focus(root, nullptr);
      }
    }
    gtk_widget_set_visible(widget, false);
    if (GTK_IS_LIST_VIEW(view.get())) {
      gtk_list_view_set_model(GTK_LIST_VIEW(view.get()), nullptr);
      gtk_list_view_set_header_factory(GTK_LIST_VIEW(view.get()), nullptr);
    } else if (GTK_IS_GRID_VIEW(view.get())) {
      gtk_grid_view_set_model(GTK_GRID_VIEW(view.get()), nullptr);
    }
  }
  state.factory_signals.clear();
  // The list items go with the view, and no teardown will say so now: a binding kept past this
  // point would hand a freed item to the next update of its row.
  state.bindings.clear();
  state.adjustment_signals.clear();
  state.near_signals.clear();
  state.stale_items.clear();
  state.near_valid = false;
  state.binds_late = false;
  state.view.set(nullptr);
  state.scroller = nullptr;
  state.empty_label = nullptr;
  state.section_headers.clear();
  state.top_header.reset();
  state.tearing_down = false;
  state.header_factory.reset();
  state.item_factory.reset();
  state.selection.reset();
}

void list_destroy(Node& list) {
  if (auto* state = list_state_if(list)) end_widgets(*state);
}

void list_free(Node& list) {
  auto* state = list_state_if(list);
  if (state == nullptr) return;
  end_widgets(*state);
  state->model_signals.clear();
  for (auto& row : model_rows(state->model.get())) row_data(row.get()).kept_instance.reset();
  state->bindings.clear();
  state->list_node = nullptr;
  list.kept.reset();
}

void list_instances(Node& list, std::vector<Node*>& out) {
  auto* state = list_state_if(list);
  if (state == nullptr) return;
  auto first = out.size();
  for (auto& binding : state->bindings) {
    if (binding.instance) out.push_back(binding.instance.get());
  }
  auto position = [state](Node* node) {
    auto* row = node->row_key ? model_find(state->model.get(), *node->row_key) : nullptr;
    return row == nullptr ? UINT32_MAX : row_data(row).position;
  };
  std::ranges::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), {}, position);
}

std::optional<std::string> select_act(nodes::Act& act, ListState& state, const json::Object& args) {
  auto* model = state.selection.get();
  if (model == nullptr || GTK_IS_NO_SELECTION(model)) return "list does not expose selection";
  const auto* values = member(args, "values");
  if (values == nullptr || !values->is_array()) return "select requires values";
  const auto& keys = values->get_array();
  if (keys.empty()) return "select requires at least one value";
  if (GTK_IS_SINGLE_SELECTION(model) && keys.size() > 1) return "select takes at most one value";
  std::vector<std::uint32_t> positions;
  for (const auto& key : keys) {
    auto* row = key.is_string() ? model_find(state.model.get(), key.get_string()) : nullptr;
    if (row == nullptr) {
      return std::format("select has no row with key '{}'",
                         key.is_string() ? std::string_view(key.get_string()) : "");
    }
    positions.push_back(row_data(row).position);
  }
  set_selection(state, positions);
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

std::optional<std::string> list_act(nodes::Act& act, std::string_view action,
                                    const json::Object& args, bool& handled) {
  auto* state = list_state_if(*act.node);
  if (action == "select") {
    handled = true;
    if (state == nullptr) return "list does not expose selection";
    return select_act(act, *state, args);
  }
  if (action == "scroll") {
    handled = true;
    auto dx = member(args, "dx"), dy = member(args, "dy");
    if (dx == nullptr || dy == nullptr || !nodes::number_of(*dx) || !nodes::number_of(*dy)) {
      return "scroll requires dx and dy";
    }
    if (state != nullptr && state->scroller != nullptr) {
      auto* scroller = GTK_SCROLLED_WINDOW(state->scroller);
      for (auto [adjustment, delta] :
           {std::pair{gtk_scrolled_window_get_hadjustment(scroller), *nodes::number_of(*dx)},
            std::pair{gtk_scrolled_window_get_vadjustment(scroller), *nodes::number_of(*dy)}}) {
        gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + delta);
      }
    }
    nodes::act_after(act, nullptr, nullptr);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void watch_adjustments(ListState& state) {
  auto& signals = state.adjustment_signals;
  signals.clear();
  auto* view = state.view_widget();
  auto* list = state.list_node;
  if (view == nullptr || list == nullptr) return;
  auto* scrollable = GTK_SCROLLABLE(view);
  auto* across = gtk_scrollable_get_hadjustment(scrollable);
  auto* down = gtk_scrollable_get_vadjustment(scrollable);
  if (across != nullptr) {
    signals.push_back(gtk::Connection::connect(
        across, "changed",
        [&state](GtkAdjustment* adjustment) { watch_width(state, adjustment); }));
  }
  if (down == nullptr) return;
  if (nodes::emits(*list, "end")) {
    signals.push_back(gtk::Connection::connect(
        down, "value-changed", [&state](GtkAdjustment* a) { watch_end(state, a, false); }));
    signals.push_back(gtk::Connection::connect(
        down, "changed", [&state](GtkAdjustment* a) { watch_end(state, a, true); }));
  }
  signals.push_back(gtk::Connection::connect(
      down, "changed", [&state](GtkAdjustment* a) { watch_top(state, a, true); }));
  state.page_height = gtk_adjustment_get_page_size(down);
  signals.push_back(gtk::Connection::connect(
      down, "changed", [&state](GtkAdjustment* a) { keep_focused_whole(state, a); }));
  signals.push_back(gtk::Connection::connect(
      down, "value-changed", [&state](GtkAdjustment* a) { watch_top(state, a, false); }));
  if (state.binds_late) watch_late_scroll(state, down);
}

Binding* ListState::binding_of(GtkListItem* item) {
  auto found = std::ranges::find(bindings, item, &Binding::item);
  return found == bindings.end() ? nullptr : &*found;
}

Binding* ListState::binding_of(const Node& root) {
  auto found = std::ranges::find_if(
      bindings, [&](const Binding& binding) { return binding.instance.get() == &root; });
  return found == bindings.end() ? nullptr : &*found;
}

ListState& list_state(Node& list) {
  auto& kept = list.kept_as<ListKept>();
  auto& state = *kept.state;
  if (!state.model) {
    state.list_node = &list;
    std::optional<std::string> field;
    if (const auto* section = member(list.props, "section"); section != nullptr) {
      if (const auto* object = section->if_object()) {
        if (auto name = get_string(*object, "field")) field = std::string(*name);
      }
    }
    state.model = list_model_new(std::move(field));
    state.change.reset(0);
    watch_model(state);
  }
  return state;
}

ListState* list_state_if(const Node& list) {
  if (!keyed_list(list) || !list.kept) return nullptr;
  return static_cast<ListKept*>(list.kept.get())->state.get();
}

nodes::Nodes row_templates(const Node& list) {
  return list.definition != nullptr ? nodes::Nodes(list.definition->definitions)
                                    : nodes::Nodes(list.definitions);
}

bool click_activates(const Node& list) {
  return get_bool(list.props, "click-activates", !selectable(list));
}

bool keyed_list(const Node& node) { return node.kind_name == "list" || node.kind_name == "table"; }

bool hidden_below(const Node& node) {
  auto width = get_string(node.props, "hide-below");
  bool phone_hidden = style::prop_is(node.props, "phone-role", "hidden");
  if (!width && !phone_hidden) return false;
  const Node* list = nullptr;
  for (const auto* at = node.instance_owner != nullptr ? node.instance_owner : node.parent;
       at != nullptr; at = at->instance_owner != nullptr ? at->instance_owner : at->parent) {
    if (keyed_list(*at)) {
      list = at;
      break;
    }
  }
  auto* state = list == nullptr ? nullptr : list_state_if(*list);
  if (state == nullptr) return false;
  // Only tables have a compact width, and they keep their own.
  if (phone_hidden) return list->kind_name == "table" && state->compact;
  return state->view_width != 0 &&
         style::metric(std::format("width.{}", *width), 0) > state->view_width;
}

void list_scroll_to(GtkWidget* view, unsigned position, GtkListScrollFlags flags) {
  if (GTK_IS_GRID_VIEW(view)) {
    gtk_grid_view_scroll_to(GTK_GRID_VIEW(view), position, flags, nullptr);
  } else if (GTK_IS_LIST_VIEW(view)) {
    auto* state = static_cast<ListState*>(g_object_get_data(G_OBJECT(view), kStateKey));
    if (state != nullptr && state->binds_late) state->near_valid = false;
    gtk_list_view_scroll_to(GTK_LIST_VIEW(view), position, flags, nullptr);
    if (state != nullptr && !state->stale_items.empty() && state->row_height > 0) {
      auto c = static_cast<std::uint32_t>(
          std::ceil(gtk_widget_get_height(view) / state->row_height) * 2 + 1);
      freshen_rows(*state, position < c ? 0 : position - c, position + c);
    }
  }
}

std::uint32_t checked_row(GtkWidget* view) {
  auto* state = static_cast<ListState*>(g_object_get_data(G_OBJECT(view), kStateKey));
  if (state == nullptr || state->list_node == nullptr) return 0;
  const auto templates = row_templates(*state->list_node);
  const auto* checked = templates.empty() ? nullptr : member(templates.front()->props, "checked");
  const auto* field = checked != nullptr && checked->is_object()
                          ? checked->as_object().if_contains("field")
                          : nullptr;
  if (field == nullptr || !field->is_string()) return 0;
  for (const auto& row : model_rows(state->model.get())) {
    const auto item = row_data(row.get()).item();
    if (const auto* value = item.if_contains(field->as_string());
        value != nullptr && value->is_bool() && value->as_bool()) {
      return row_data(row.get()).position;
    }
  }
  return 0;
}

namespace {

// Scrolls the list to the row of that key at the first frame at which it has a width.
bool reveal_row(Node& list, std::string key) {
  auto* state = list_state_if(list);
  auto* view = state == nullptr ? nullptr : state->view_widget();
  if (view == nullptr) return false;
  std::weak_ptr<ListState> weak = static_cast<ListKept*>(list.kept.get())->state;
  auto tick = std::make_shared<gtk::Tick>();
  *tick = gtk::Tick::add(view, [weak, key = std::move(key), tick](GdkFrameClock*) mutable {
    auto state = weak.lock();
    auto* view = state && state->list_node != nullptr ? state->view_widget() : nullptr;
    if (view == nullptr) return false;
    if (gtk_widget_get_width(view) <= 0) return true;
    if (auto* row = model_find(state->model.get(), key)) {
      list_scroll_to(view, row_data(row).position, GTK_LIST_SCROLL_NONE);
    }
    tick.reset();
    return false;
  });
  return true;
}

bool defines(nodes::Nodes definitions, std::uint32_t id) {
  return std::ranges::any_of(definitions, [id](const auto& definition) {
    return definition->id == id || defines(definition->definitions, id);
  });
}

Node* list_with_row(Node& node, std::uint32_t id, std::string_view key) {
  if (auto* state = list_state_if(node); state != nullptr &&
                                         model_find(state->model.get(), key) != nullptr &&
                                         defines(row_templates(node), id)) {
    return &node;
  }
  for (auto& child : node.children) {
    if (auto* found = list_with_row(*child, id, key)) return found;
  }
  return nullptr;
}

}  // namespace

bool list_reveal(Node& node) {
  if (!node.row_key || node.instance_owner == nullptr || !keyed_list(*node.instance_owner)) {
    return false;
  }
  return reveal_row(*node.instance_owner, *node.row_key);
}

bool focus_row(Node& list, std::string key) {
  auto* state = list_state_if(list);
  auto* view = state == nullptr ? nullptr : state->view_widget();
  if (view == nullptr || model_find(state->model.get(), key) == nullptr) return false;
  // A list that this batch shows has no rows bound until it has a width.
  std::weak_ptr<ListState> weak = static_cast<ListKept*>(list.kept.get())->state;
  auto place = [weak, key = std::move(key)] {
    auto state = weak.lock();
    auto* view = state && state->list_node != nullptr ? state->view_widget() : nullptr;
    if (view == nullptr) return false;
    if (gtk_widget_get_width(view) <= 0) return true;
    if (auto* row = model_find(state->model.get(), key)) {
      state->focus_position = row_data(row).position;
      focus_list(*state);
    }
    return false;
  };
  if (!place()) return true;
  auto tick = std::make_shared<gtk::Tick>();
  *tick = gtk::Tick::add(view, [place = std::move(place), tick](GdkFrameClock*) mutable {
    if (place()) return true;
    tick.reset();
    return false;
  });
  return true;
}

bool reveal_unbound_row(nodes::UiState& state, std::uint32_t id, std::string_view key) {
  auto* list = state.root ? list_with_row(*state.root, id, key) : nullptr;
  return list != nullptr && reveal_row(*list, std::string(key));
}

void cap_to_window(GtkWidget* scroller, double fraction) {
  if (!(fraction > 0 && fraction <= 1)) return;
  auto* cap = new CappedHeight{.fraction = fraction};
  g_object_set_data_full(G_OBJECT(scroller), kCapKey, cap,
                         [](gpointer data) { delete static_cast<CappedHeight*>(data); });
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), true);
  cap->map = gtk::Connection::connect(scroller, "map", [cap](GtkWidget* widget) {
    apply_cap(widget, cap->fraction);
    cap->painted = gtk::Connection::connect(
        gtk_widget_get_frame_clock(widget), "after-paint",
        [cap, widget](GdkFrameClock*) { apply_cap(widget, cap->fraction); });
  });
  cap->unmap =
      gtk::Connection::connect(scroller, "unmap", [cap](GtkWidget*) { cap->painted.disconnect(); });
}

const nodes::Kind list_kind{
    .name = "list",
    .role = "list",
    .name_prop = "label",
    .create = list_create,
    .update = list_update,
    .destroy = list_destroy,
    .free = list_free,
    .append = list_append,
    .rows = list_rows,
    .instances = list_instances,
    .act = list_act,
};

}  // namespace ravu::native::kinds
