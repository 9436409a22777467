#include <algorithm>
#include <cmath>
#include <format>

#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/kinds/menu.hpp"
#include "ravu/native/linux/kinds/popover.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/style/queries.hpp"

// Binding a list's rows to the list items GTK recycles, and what the user does with a row:
// clicks, the context menu, hover colours and the row lit by key.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;

constexpr const char* kHoverClass = "ravu-row-hover-class";
constexpr const char* kLitByKey = "ravu-row-lit-by-key";
constexpr const char* kHandlers = "ravu-row-handlers";

// Connects a handler that lives as long as the object (a row gesture owned by its widget).
template <class F>
void hold(gpointer object, const char* signal, F f) {
  using Held = std::vector<gtk::Connection>;
  auto* held = static_cast<Held*>(g_object_get_data(G_OBJECT(object), kHandlers));
  if (held == nullptr) {
    held = new Held();
    g_object_set_data_full(G_OBJECT(object), kHandlers, held,
                           [](gpointer data) { delete static_cast<Held*>(data); });
  }
  held->push_back(gtk::Connection::connect(object, signal, std::move(f)));
}

bool holds_native(const Node& node) {
  if (node.kind_name == "native") return true;
  return std::ranges::any_of(node.definitions,
                             [](const auto& child) { return holds_native(*child); });
}

bool holds_list(const Node& node) {
  return std::ranges::any_of(node.children, [](const auto& child) {
    return child->kind_name == "list" || holds_list(*child);
  });
}

Node* owner_list(const Node& root) {
  auto* list = root.instance_owner;
  return list != nullptr && keyed_list(*list) ? list : nullptr;
}

// Saves the values the user changed in the row's instances into its item, and tells the model
// when one of them was the row's section.
void sync_echoes(ListState& state, RavuNativeRow* row, nodes::Nodes instances) {
  auto* model = state.model.get();
  auto& data = row_data(row);
  const auto before = std::string(section_value(model, row));
  auto item = data.item();
  if (nodes::sync_row_echoes(instances, item, data.echoes)) set_row_item(model, row, item);
  if (section_value(model, row) != before) model_section_changed(model);
}

// Saves the values the user changed in the instance's controls into its row.
void save_echoes(ListState& state, Node& instance) {
  if (!instance.row_key) return;
  auto* row = model_find(state.model.get(), *instance.row_key);
  if (row == nullptr) return;
  std::shared_ptr<Node> shared = instance.shared_from_this();
  sync_echoes(state, row, std::span(&shared, 1));
}

void forget_instance(ListState& state, const Node& instance) {
  std::erase_if(state.bindings,
                [&](const Binding& binding) { return binding.instance.get() == &instance; });
}

// Whether a widget from the one under the pointer up to the row's outer widget takes focus, or is
// a button: a row's menu button is kept off Tab, yet a click on it is the button's, not the row's.
bool focusable_under(GtkWidget* outer, double x, double y) {
  auto* picked =
      gtk_widget_pick(outer, x, y, GtkPickFlags(GTK_PICK_INSENSITIVE | GTK_PICK_NON_TARGETABLE));
  for (auto* at = picked; at != nullptr && at != outer; at = gtk_widget_get_parent(at)) {
    if (gtk_widget_get_focusable(at) || GTK_IS_BUTTON(at)) return true;
  }
  return false;
}

std::shared_ptr<Node> alive(const std::weak_ptr<Node>& weak) {
  auto node = weak.lock();
  return node && node->instance_owner != nullptr ? node : nullptr;
}

constexpr const char* kPointerClosed = "ravu-pointer-closed";

// Opens the row's menu for a press at (x, y) of `source`; whether it opened. A list whose menus
// hang at the pointer points the menu's popover at that spot until it closes.
bool popup_row_menu_at(Node& root, GtkWidget* source, double x, double y) {
  if (!popup_row_menu(root)) return false;
  auto* list = owner_list(root);
  if (list == nullptr || !style::prop_is(list->props, "menu-anchor", "pointer")) return true;
  auto* menu = find_menu_node(root);
  auto* popover = menu != nullptr ? menu_popover(*menu) : nullptr;
  if (popover == nullptr) return true;
  graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), at;
  if (!gtk_widget_compute_point(source, menu->inner.get(), &from, &at)) return true;
  GdkRectangle spot{static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)), 1, 1};
  gtk_popover_set_pointing_to(popover, &spot);
  auto* object = G_OBJECT(popover);
  if (auto earlier = GPOINTER_TO_SIZE(g_object_get_data(object, kPointerClosed))) {
    g_signal_handler_disconnect(object, earlier);
  }
  // Opened any other way, the menu hangs from its button again.
  auto handler = g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* closed, gpointer) {
                                    gtk_popover_set_pointing_to(closed, nullptr);
                                    auto* self = G_OBJECT(closed);
                                    auto id =
                                        GPOINTER_TO_SIZE(g_object_steal_data(self, kPointerClosed));
                                    if (id != 0) g_signal_handler_disconnect(self, id);
                                  }),
                                  nullptr);
  g_object_set_data(object, kPointerClosed, GSIZE_TO_POINTER(handler));
  if (style::custom_design()) popover_fit_width(popover);
  return true;
}

void add_row_gestures(Node& root, bool with_selection) {
  auto* outer = root.outer.get();
  std::weak_ptr<Node> weak = root.weak_from_this();
  if (with_selection) {
    auto* click = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    hold(click, "pressed", [weak](GtkGestureClick* gesture, int presses, double x, double y) {
      auto root = alive(weak);
      auto* list = root ? owner_list(*root) : nullptr;
      auto* item = root ? bound_list_item(*root) : nullptr;
      auto* gesture_ = GTK_GESTURE(gesture);
      auto modifiers = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
      if (list == nullptr || item == nullptr ||
          (modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0 || !click_activates(*list) ||
          !gtk_list_item_get_selectable(item) || focusable_under(root->outer.get(), x, y)) {
        gtk_gesture_set_state(gesture_, GTK_EVENT_SEQUENCE_DENIED);
        return;
      }
      // A second press belongs to the first click; the row was clicked once already.
      if (presses > 1) gtk_gesture_set_state(gesture_, GTK_EVENT_SEQUENCE_CLAIMED);
    });
    hold(click, "released", [weak](GtkGestureClick* gesture, int presses, double, double) {
      auto root = alive(weak);
      if (!root || presses != 1) return;
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
      if (auto* row = row_widget(*root)) gtk_widget_grab_focus(row);
      click_row(*root, false);
    });
    gtk_widget_add_controller(outer, GTK_EVENT_CONTROLLER(click));
  }
  auto* secondary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
  hold(secondary, "pressed", [weak](GtkGestureClick* gesture, int, double x, double y) {
    auto root = alive(weak);
    auto* source = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    if (root && popup_row_menu_at(*root, source, x, y)) {
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    }
  });
  gtk_widget_add_controller(outer, GTK_EVENT_CONTROLLER(secondary));

  auto* press = gtk_gesture_long_press_new();
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(press), true);
  hold(press, "pressed", [weak](GtkGestureLongPress* gesture, double x, double y) {
    if (auto root = alive(weak)) {
      popup_row_menu_at(*root, gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x,
                        y);
    }
  });
  gtk_widget_add_controller(outer, GTK_EVENT_CONTROLLER(press));

  auto* focus_click = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(focus_click), GTK_PHASE_CAPTURE);
  hold(focus_click, "pressed", [weak](GtkGestureClick* gesture, int, double x, double y) {
    if (auto root = alive(weak); root && root->outer) {
      if (auto* row = row_widget(*root)) {
        gtk_widget_set_focus_on_click(row, !focusable_under(root->outer.get(), x, y));
      }
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
  });
  gtk_widget_add_controller(outer, GTK_EVENT_CONTROLLER(focus_click));
}

// A row that takes the focus itself opens its menu with the Menu key or Shift+F10, so its menu
// button is no stop of Tab of its own: the row stays one stop.
void keep_menu_off_tab(GtkListItem* item, Node& root) {
  auto* menu = find_menu_node(root);
  auto* button = menu == nullptr ? nullptr : menu->inner.get();
  // The menu's toggle is its widget's first child, in a row menu as in a menu button.
  auto* toggle = button == nullptr ? nullptr : gtk_widget_get_first_child(button);
  if (toggle == nullptr || !GTK_IS_TOGGLE_BUTTON(toggle)) return;
  bool row_stop = gtk_list_item_get_activatable(item) || gtk_list_item_get_selectable(item);
  gtk_widget_set_focusable(toggle, !row_stop);
}

void after_attach(Node& list, ListState& state, GtkListItem* item, Node& root) {
  set_row_interaction(item, root);
  keep_menu_off_tab(item, root);
  update_row_hover(root);
  light_row(list, root);
  update_item_description(root);
  request_menu_room(state);
}

// Shows the list item's row: a recycled item's instance takes the row's key and props, a new
// item gets a new instance, and a row hosting a native view brings its own.
}  // namespace

void bind_row(ListState& state, GtkListItem* item, bool quick) {
  auto* list = state.list_node;
  auto* row = static_cast<RavuNativeRow*>(gtk_list_item_get_item(item));
  auto templates = list == nullptr ? nodes::Nodes() : row_templates(*list);
  if (row == nullptr || templates.empty()) return;
  auto& data = row_data(row);
  const auto row_item = data.item();
  auto& definition = templates.front();
  bool keep = holds_native(*definition);
  std::shared_ptr<Node> instance;
  bool fresh = false;
  if (keep && data.kept_instance) {
    instance = data.kept_instance;
    if (!nodes::update_instance(std::span(&instance, 1), templates.first(1), &row_item, false) ||
        !nodes::mount(*instance) || !instance->outer) {
      return;
    }
    fresh = true;
  } else if (auto* binding = state.binding_of(item); binding != nullptr && !binding->kept) {
    instance = binding->instance;
    nodes::rekey_instance(std::span(&instance, 1), data.key);
    if (!nodes::update_instance(std::span(&instance, 1), templates.first(1), &row_item, quick)) {
      gtk_list_item_set_child(item, nullptr);
      forget_instance(state, *instance);
      return;
    }
  } else {
    // A row's top node has no parent: the list item holds its widget.
    instance = nodes::instantiate(*definition, &row_item, data.key, list, nullptr);
    if (!instance || !instance->outer) return;
    if (keep) data.kept_instance = instance;
    fresh = true;
  }
  if (fresh) {
    forget_instance(state, *instance);
    state.bindings.insert(state.bindings.begin(), Binding{item, instance, keep});
    auto* child = instance->outer.get();
    if (get_bool(list->props, "animate-moves", false)) child = move_frame_new(child);
    gtk_list_item_set_child(item, child);
    if (instance->kind_name == "item" && !tile(*instance) && holds_list(*instance) && list->outer &&
        gtk_widget_has_css_class(list->outer.get(), "ravu-list")) {
      gtk_widget_remove_css_class(list->outer.get(), "ravu-list");
      gtk_widget_add_css_class(list->outer.get(), "ravu-shelves");
    }
    add_row_gestures(*instance, !GTK_IS_NO_SELECTION(state.selection.get()));
  }
  if (auto* child = gtk_list_item_get_child(item); is_move_frame(child)) {
    reset_move_frame(child, "row:" + data.key);
  }
  sync_echoes(state, row, std::span(&instance, 1));
  after_attach(*list, state, item, *instance);
}

namespace {

void unbind_row(ListState& state, GtkListItem* item) {
  auto* binding = state.binding_of(item);
  if (binding == nullptr || !binding->instance) return;
  auto instance = binding->instance;
  if (state.list_node != nullptr) save_echoes(state, *instance);
  if (binding->kept) {
    gtk_list_item_set_child(item, nullptr);
    forget_instance(state, *instance);
    nodes::unmount(*instance);
  }
}

void teardown_row(ListState& state, GtkListItem* item) {
  forget_stale(state, item);
  auto* binding = state.binding_of(item);
  if (binding == nullptr) return;
  auto instance = binding->instance;
  bool kept = binding->kept;
  if (state.list_node != nullptr && instance) save_echoes(state, *instance);
  gtk_list_item_set_child(item, nullptr);
  forget_instance(state, *instance);
  if (kept) nodes::unmount(*instance);
}

}  // namespace

void connect_row_factory(ListState& state, GtkListItemFactory* factory) {
  auto& signals = state.factory_signals;
  signals.push_back(
      gtk::Connection::connect(factory, "bind", [&state](GtkSignalListItemFactory*, GObject* item) {
        if (!defer_bind(state, GTK_LIST_ITEM(item))) bind_row(state, GTK_LIST_ITEM(item), true);
      }));
  signals.push_back(gtk::Connection::connect(factory, "unbind",
                                             [&state](GtkSignalListItemFactory*, GObject* item) {
                                               unbind_row(state, GTK_LIST_ITEM(item));
                                             }));
  signals.push_back(gtk::Connection::connect(factory, "teardown",
                                             [&state](GtkSignalListItemFactory*, GObject* item) {
                                               teardown_row(state, GTK_LIST_ITEM(item));
                                             }));
}

GtkListItem* bound_list_item(const Node& root) {
  auto* list = owner_list(root);
  auto* state = list == nullptr ? nullptr : list_state_if(*list);
  auto* binding = state == nullptr ? nullptr : state->binding_of(root);
  return binding == nullptr ? nullptr : binding->item;
}

GtkWidget* row_widget(const Node& root) {
  auto* item = bound_list_item(root);
  auto* child = item == nullptr ? nullptr : gtk_list_item_get_child(item);
  return child == nullptr ? nullptr : gtk_widget_get_parent(child);
}

void set_row_interaction(GtkListItem* item, Node& root) {
  bool enabled = root.enabled;
  bool selectable = enabled, activatable = enabled;
  if (root.kind_name == "item" && owner_list(root) != nullptr && !tile(root) && holds_list(root)) {
    selectable = false;
    activatable = enabled && nodes::emits(root, "activate");
  }
  gtk_list_item_set_selectable(item, selectable);
  gtk_list_item_set_activatable(item, activatable);
  if (auto* row = row_widget(root)) style::press_cursor(row, activatable, false);
}

void update_row_hover(Node& root) {
  auto* row = row_widget(root);
  if (row == nullptr) return;
  const auto* last = static_cast<const char*>(g_object_get_data(G_OBJECT(row), kHoverClass));
  if (last != nullptr) gtk_widget_remove_css_class(row, last);
  auto hover = get_string(root.props, "hover");
  std::optional<std::string> name;
  if (hover) name = style::color_class("ravu-hover", *hover, false);
  if (name) {
    gtk_widget_add_css_class(row, name->c_str());
    gtk_widget_add_css_class(row, "ravu-row-lit");
  } else {
    gtk_widget_remove_css_class(row, "ravu-row-lit");
  }
  if (hover && *hover == "none") {
    gtk_widget_add_css_class(row, "ravu-row-plain");
  } else {
    gtk_widget_remove_css_class(row, "ravu-row-plain");
  }
  g_object_set_data_full(G_OBJECT(row), kHoverClass, name ? g_strdup(name->c_str()) : nullptr,
                         g_free);
}

void light_row(Node& list, Node& root) {
  auto* row = row_widget(root);
  if (row == nullptr) return;
  auto hovered = get_string(list.props, "hovered");
  if (hovered && !hovered->empty() && root.row_key == *hovered) {
    gtk_widget_set_state_flags(row, GTK_STATE_FLAG_PRELIGHT, false);
    g_object_set_data(G_OBJECT(row), kLitByKey, GINT_TO_POINTER(1));
  } else if (g_object_get_data(G_OBJECT(row), kLitByKey) != nullptr) {
    gtk_widget_unset_state_flags(row, GTK_STATE_FLAG_PRELIGHT);
    g_object_set_data(G_OBJECT(row), kLitByKey, nullptr);
  }
}

// The words of a row's text nodes, in order, for a row whose item names nothing itself.
void collect_texts(const Node& node, std::string& out) {
  // A case of a switch that is not shown says nothing.
  if (!node.mounted) return;
  if (node.kind_name == "text") {
    if (auto text = get_string(node.props, "text"); text && !text->empty()) {
      if (!out.empty()) out += ", ";
      out += *text;
    }
  }
  for (const auto& child : node.children) collect_texts(*child, out);
}

void update_item_description(Node& root) {
  auto* row = row_widget(root);
  if (row == nullptr) return;
  // A screen reader announces the row by this name; without one it would say only "list item".
  std::string name(get_string(root.props, "label").value_or(""));
  if (name.empty()) collect_texts(root, name);
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                 -1);
  if (get_bool(root.props, "unread", false)) {
    auto tooltip = get_string(root.props, "tooltip").value_or("");
    auto text = tooltip.empty() ? std::string("unread") : std::format("unread. {}", tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   text.c_str(), -1);
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  }
  // A row that stands for a choice, such as the sender a message goes from, says whether it is
  // the one in use, as its check mark shows.
  if (nodes::member(root.props, "checked") != nullptr) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_CHECKED,
                                get_bool(root.props, "checked", false)
                                    ? GTK_ACCESSIBLE_TRISTATE_TRUE
                                    : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                -1);
  } else {
    gtk_accessible_reset_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_CHECKED);
  }
}

void click_row(Node& root, bool twice) {
  auto* list = owner_list(root);
  auto* row = row_widget(root);
  auto* state = list == nullptr ? nullptr : list_state_if(*list);
  auto* data =
      state == nullptr || !root.row_key ? nullptr : model_find(state->model.get(), *root.row_key);
  if (row == nullptr || data == nullptr) return;
  auto position = row_data(data).position;
  gtk_widget_activate_action(row, "list.select-item", "(ubb)", position, false, false);
  if (twice || click_activates(*list)) {
    gtk_widget_activate_action(row, "list.activate-item", "u", position);
  }
}

Node* find_menu_node(Node& node) {
  if (!node.mounted) return nullptr;
  if (node.kind_name == "menu") {
    return get_bool(node.props, "context-menu", true) ? &node : nullptr;
  }
  for (auto& child : node.children) {
    if (child->kind_name == "menu" && !get_bool(child->props, "context-menu", true)) continue;
    if (auto* found = find_menu_node(*child)) return found;
  }
  return nullptr;
}

bool popup_row_menu(Node& root) {
  auto* menu = find_menu_node(root);
  if (menu == nullptr || !menu->enabled || !menu->outer ||
      !gtk_widget_get_visible(menu->outer.get())) {
    return false;
  }
  menu_popup(*menu, true);
  return true;
}

}  // namespace ravu::native::kinds
