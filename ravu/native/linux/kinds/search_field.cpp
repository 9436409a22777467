/*
 * Wires GTK text widgets to nodes for two kinds that share one state type. The create functions
 * build the widgets and their signal handlers, the update functions copy the props into them, and
 * the act functions carry out requests that come by name instead of from the keyboard. Both ways
 * in meet in the same helpers: steer() for the arrow keys and activate_search() for Enter. Edits
 * go out through the "changed" handlers, which report nothing while node.syncing is set. The
 * suggestions code is offered an act before the field's own handling.
 */
#include <format>
#include <string>

#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/kinds/suggestions.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

// The search field, a one-line field with search and clear icons that can steer a list elsewhere
// in the window or hand its arrow keys to the window as "up" and "down", and the combobox, a
// captioned entry.
namespace ravu::native::kinds {
namespace {

using nodes::EventRecord;
using nodes::get_string;
using nodes::Node;

// The frame only draws the field: the text inside it is the search box a screen reader finds,
// the one that takes the keyboard and holds the words typed.
struct SearchFrame {};
void search_frame_class_init(GtkWidgetClass* widget_class) {
  // The box takes the CSS node name of a GTK entry, so that style rules written for entries apply
  // to it.
  gtk_widget_class_set_css_name(widget_class, "entry");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_GENERIC);
}
GType search_frame_type() {
  return gtk::widget_type<SearchFrame>("RavuSearchFrame", GTK_TYPE_BOX, &search_frame_class_init);
}

struct SearchState : nodes::KindState {
  GtkWidget* frame = nullptr;
  // Holds the appended child and is shown only while that child is visible, so that an empty box
  // takes no room in the frame.
  GtkWidget* trailing = nullptr;
  GtkWidget* clear = nullptr;
  GtkLabel* caption = nullptr;  // The combobox's.
  std::vector<gtk::Connection> signals;
  // The handlers hold plain references to the node and to this state, so they are disconnected
  // before any other member goes.
  ~SearchState() override { signals.clear(); }
};

GtkWidget* icon(const char* name) {
  auto* image = GTK_WIDGET(
      g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_image_set_from_icon_name(GTK_IMAGE(image), name);
  return image;
}

// The list view or grid view that the field steers; null when "list" names none.
GtkWidget* steered_list(Node& node) {
  auto* value = nodes::member(node.props, "list");
  auto id = nodes::as_u32(value);
  if (!id) return nullptr;
  auto* list = nodes::find_node(*node.window, *id);
  if (list == nullptr || !list->mounted) return nullptr;
  for (auto* widget : {list->inner.get(), list->outer.get()}) {
    if (widget != nullptr && (GTK_IS_LIST_VIEW(widget) || GTK_IS_GRID_VIEW(widget))) return widget;
  }
  return nullptr;
}

GtkSelectionModel* model_of(GtkWidget* list) {
  return GTK_IS_LIST_VIEW(list) ? gtk_list_view_get_model(GTK_LIST_VIEW(list))
                                : gtk_grid_view_get_model(GTK_GRID_VIEW(list));
}

// The selection comes back as a reference of the caller's own, hence the unref. Emptiness is
// tested first because the minimum of an empty bitset is the largest guint, which would pass for a
// row.
std::optional<guint> lowest_selected(GtkSelectionModel* model) {
  auto* selected = gtk_selection_model_get_selection(model);
  std::optional<guint> out;
  if (!gtk_bitset_is_empty(selected)) out = gtk_bitset_get_minimum(selected);
  gtk_bitset_unref(selected);
  return out;
}

// Moves the steered list's selection by the step; false when the key should pass.
bool steer(Node& node, int step) {
  auto* list = steered_list(node);
  if (list == nullptr) return false;
  auto* model = model_of(list);
  auto count = model != nullptr ? g_list_model_get_n_items(G_LIST_MODEL(model)) : 0u;
  // An empty list still takes the key, so that the arrow does not move the focus out of the field
  // while the list has no rows.
  if (count == 0) return true;
  auto at = lowest_selected(model);
  guint target = 0;
  if (at) {
    // The sum is made in 64 bits so that a step up from row 0 gives -1 and not a huge unsigned
    // number. With 5 rows, row 4 plus 1 is 5 and is clamped to 4, and row 0 minus 1 is clamped to
    // 0. With nothing selected, either arrow selects row 0.
    auto next = static_cast<std::int64_t>(*at) + step;
    target = static_cast<guint>(std::clamp<std::int64_t>(next, 0, count - 1));
  }
  if (GTK_IS_LIST_VIEW(list)) {
    // Only the select flag is passed, not the focus one: the row is selected and brought into view
    // while the keyboard stays in the search text.
    gtk_list_view_scroll_to(GTK_LIST_VIEW(list), target, GTK_LIST_SCROLL_SELECT, nullptr);
  } else {
    gtk_grid_view_scroll_to(GTK_GRID_VIEW(list), target, GTK_LIST_SCROLL_SELECT, nullptr);
  }
  return true;
}

int steering_step(guint key) {
  if (key == GDK_KEY_Up || key == GDK_KEY_KP_Up) return -1;
  if (key == GDK_KEY_Down || key == GDK_KEY_KP_Down) return 1;
  return 0;
}

// Enter prefers the steered list: its lowest selected row is activated as if it had been chosen in
// the list itself. Without a list, or with nothing selected in it, the node's "submit" goes out if
// it has a handler.
void activate_search(Node& node) {
  if (!node.enabled) return;
  if (auto* list = steered_list(node)) {
    if (auto at = lowest_selected(model_of(list))) {
      gtk_widget_activate_action(list, "list.activate-item", "u", *at);
      return;
    }
  }
  if (nodes::emits(node, "submit")) nodes::emit(EventRecord::of(node), "submit");
}

bool search_field_create(Node& node) {
  auto& state = node.state_as<SearchState>();
  auto* frame = GTK_WIDGET(g_object_new(search_frame_type(), nullptr));
  state.frame = frame;
  auto* search = icon("system-search-symbolic");
  // The icon lets clicks fall through to what lies beneath it; the clear icon stays a target
  // because it has a gesture of its own.
  gtk_widget_set_can_target(search, false);
  auto* text = GTK_WIDGET(
      g_object_new(GTK_TYPE_TEXT, "accessible-role", GTK_ACCESSIBLE_ROLE_SEARCH_BOX, nullptr));
  gtk_widget_set_hexpand(text, true);
  state.trailing = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_valign(state.trailing, GTK_ALIGN_CENTER);
  gtk_widget_set_visible(state.trailing, false);
  state.clear = icon("edit-clear-symbolic");
  gtk_widget_set_tooltip_text(state.clear, g_dgettext("gtk40", "Clear Entry"));
  gtk_widget_set_visible(state.clear, false);
  for (auto* child : {search, text, state.trailing, state.clear}) {
    gtk_box_append(GTK_BOX(frame), child);
  }
  for (const auto* name : {"search", "ravu-control", "ravu-search", "ravu-field-search"}) {
    gtk_widget_add_css_class(frame, name);
  }
  // The text is the node's inner widget, which the signals, the focus and the accessible name are
  // tied to; children go into the trailing box, and the outer widget wraps the whole frame.
  node.inner = gtk::Ref<GtkWidget>::share(text);
  node.container = gtk::Ref<GtkWidget>::share(state.trailing);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, frame));

  state.signals.push_back(
      gtk::Connection::connect(text, "changed", [&node, &state](GtkEditable* e) {
        // The clear icon follows the text whatever changed it, so this comes before the syncing
        // test. The report comes after it, so that text set from the props is not sent back as an
        // edit by the person.
        gtk_widget_set_visible(state.clear, gtk_editable_get_text(e)[0] != '\0');
        if (!node.syncing) report_change(node);
      }));
  state.signals.push_back(
      gtk::Connection::connect(text, "activate", [&node](GtkText*) { activate_search(node); }));
  auto* click = gtk_gesture_click_new();
  gtk_widget_add_controller(state.clear, GTK_EVENT_CONTROLLER(click));
  state.signals.push_back(gtk::Connection::connect(
      click, "released", [&node](GtkGestureClick* gesture, int, double, double) {
        // Claiming the sequence keeps gestures on the widgets around the icon from acting on the
        // same click.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        // Emptying the text fires "changed", which hides the icon and reports the edit, so neither
        // is done here. The focus then goes to the text, ready for new words.
        gtk_editable_set_text(GTK_EDITABLE(node.inner.get()), "");
        gtk_widget_grab_focus(node.inner.get());
      }));
  // The arrow keys steer the list the field names, or go to the field's own "up" and "down"
  // handlers; otherwise they move the focus out of the field, as in any entry.
  if (nodes::member(node.props, "list") != nullptr || nodes::emits(node, "up") ||
      nodes::emits(node, "down")) {
    auto* keys = gtk_event_controller_key_new();
    // In the capture phase the arrows are seen before the text widget's own key handling can use
    // them.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(text, keys);
    state.signals.push_back(gtk::Connection::connect(
        keys, "key-pressed",
        [&node](GtkEventControllerKey*, guint key, guint, GdkModifierType modifiers) -> gboolean {
          constexpr auto held = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK;
          if ((modifiers & held) != 0 || !node.enabled) return false;
          int step = steering_step(key);
          if (step == 0) return false;
          // A steered list comes first: the "up" and "down" events are sent only when steer()
          // finds no list view or grid view to move in. Returning false lets the key go on to its
          // usual use.
          if (steer(node, step)) return true;
          auto* event = step < 0 ? "up" : "down";
          if (!nodes::emits(node, event)) return false;
          nodes::emit(EventRecord::of(node), event);
          return true;
        }));
  }
  if (node.props.contains("suggestions"))
    suggestions_create(node, SuggestionMode::search, text, text);
  return true;
}

// The trailing box is shown and hidden with the child, now and at each later change. The flag read
// is the child's own, which a hidden parent does not alter, so a child that turns visible inside
// the hidden box still brings the box back.
void search_field_append(Node& node, Node& child) {
  auto* state = node.state_if<SearchState>();
  if (state == nullptr || !child.outer) return;
  auto* widget = child.outer.get();
  if (gtk_widget_get_parent(widget) == nullptr) gtk_box_append(GTK_BOX(state->trailing), widget);
  gtk_widget_set_visible(state->trailing, gtk_widget_get_visible(widget));
  auto* trailing = state->trailing;
  state->signals.push_back(gtk::Connection::connect(
      widget, "notify::visible", [trailing](GtkWidget* shown, GParamSpec*) {
        gtk_widget_set_visible(trailing, gtk_widget_get_visible(shown));
      }));
}

void search_field_update(Node& node) {
  auto& state = node.state_as<SearchState>();
  // Worked out anew at each update, since the child may have been taken out since; with no child
  // left the box is hidden.
  auto* first = gtk_widget_get_first_child(state.trailing);
  gtk_widget_set_visible(state.trailing, first != nullptr && gtk_widget_get_visible(first));
  apply_field_text(node);
  auto placeholder = get_string(node.props, "placeholder");
  std::string text(placeholder.value_or(""));
  gtk_text_set_placeholder_text(GTK_TEXT(node.inner.get()), placeholder ? text.c_str() : nullptr);
  // The field has no caption, so the placeholder is also its name for a screen reader; without one
  // the name is set to an empty string.
  gtk_accessible_update_property(GTK_ACCESSIBLE(node.inner.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 text.c_str(), -1);
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  nodes::style_widget(state.frame, node.props, "body");
  suggestions_update(node);
}

// Serves both kinds, as both keep their frame in SearchState; the inner widget stands in when the
// node has no such state.
GtkWidget* search_field_widget(Node& node) {
  auto* state = node.state_if<SearchState>();
  return state != nullptr ? state->frame : node.inner.get();
}

void text_state(Node& node, nodes::AgentState& out) {
  out.value = std::string(get_string(node.props, "text").value_or(""));
}

// Leaving `handled` false passes the action on; with it true, a returned string is the reason for
// failure and no string means success. A disabled field is refused before anything else, and then
// the suggestions may take the action.
std::optional<std::string> search_field_act(Act& act, std::string_view action,
                                            const json::Object& args, bool& handled) {
  auto& node = *act.node;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (auto failed = suggestions_act(act, action, args, handled); handled) return failed;
  if (action == "type") {
    auto failed = type_act(act, args, handled);
    if (!failed) answer(act);
    return failed;
  }
  if (action != "key") return std::nullopt;
  auto key = nodes::agent_key(get_string(args, "key").value_or(""));
  if (!key || key->modifiers != 0) return std::nullopt;
  bool enter = key->key == GDK_KEY_Return || key->key == GDK_KEY_KP_Enter;
  // Enter is taken only where it would lead somewhere: to a "submit" handler or a steered list.
  if (enter && (nodes::emits(node, "submit") || steered_list(node) != nullptr)) {
    handled = true;
    // Emitting the text's own signal runs activate_search() just as a typed Enter does, so the two
    // cannot drift apart.
    g_signal_emit_by_name(node.inner.get(), "activate");
    answer(act);
    return std::nullopt;
  }
  int step = steering_step(key->key);
  if (step != 0 && steered_list(node) != nullptr) {
    handled = true;
    steer(node, step);
    nodes::act_after(act, nullptr, nullptr);
  }
  return std::nullopt;
}

bool combobox_create(Node& node) {
  const auto line = line_field_new();
  auto* entry = line.text;
  // Enter in the entry also activates the default widget of its window.
  g_object_set(entry, "activates-default", true, nullptr);
  gtk_widget_add_css_class(line.frame, "ravu-control");
  gtk_widget_add_css_class(line.frame, "ravu-field");
  if (!line_form(node)) gtk_widget_add_css_class(line.frame, "ravu-field-text");
  node.inner = gtk::Ref<GtkWidget>::share(entry);
  auto& state = node.state_as<SearchState>();
  state.frame = line.frame;
  state.caption = labelled_new(node, line.frame);
  state.signals.push_back(gtk::Connection::connect(entry, "changed", [&node](GtkEditable*) {
    if (!node.syncing) report_change(node);
  }));
  suggestions_create(node, SuggestionMode::combo, entry, entry);
  return true;
}

void combobox_update(Node& node) {
  auto& state = node.state_as<SearchState>();
  apply_field_text(node);
  auto placeholder = get_string(node.props, "placeholder");
  // The temporary string lives until the end of the whole call, and the property keeps its own
  // copy, so the pointer is good for as long as it is needed. A null clears an earlier
  // placeholder.
  g_object_set(node.inner.get(), "placeholder-text",
               placeholder ? std::string(*placeholder).c_str() : nullptr, nullptr);
  labelled_update(node, state.caption, node.inner.get());
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  nodes::style_widget(state.frame, node.props, "body");
  suggestions_update(node);
}

std::optional<std::string> combobox_act(Act& act, std::string_view action, const json::Object& args,
                                        bool& handled) {
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (auto failed = suggestions_act(act, action, args, handled); handled) return failed;
  if (action == "key") {
    // An Enter the list does not take goes to the field, as a typed one would.
    auto key = nodes::agent_key(get_string(args, "key").value_or(""));
    if (!key || key->modifiers != 0 || (key->key != GDK_KEY_Return && key->key != GDK_KEY_KP_Enter))
      return std::nullopt;
    handled = true;
    // The signal goes to the text widget inside the entry where there is one, and otherwise to the
    // node's inner widget itself.
    auto* text = inner_text(act.node->inner.get());
    g_signal_emit_by_name(text != nullptr ? text : act.node->inner.get(), "activate");
    answer(act);
    return std::nullopt;
  }
  if (action != "type") return std::nullopt;
  auto failed = type_act(act, args, handled);
  if (!failed) answer(act);
  return failed;
}

}  // namespace

const nodes::Kind search_field_kind{
    .name = "search-field",
    .role = "searchbox",
    .name_prop = "placeholder",
    .create = search_field_create,
    .update = search_field_update,
    .append = search_field_append,
    .agent_widget = search_field_widget,
    .agent_state = text_state,
    .agent_entry = suggestions_entry,
    .entry_role = "option",
    .entry_role2 = "listbox",
    .act = search_field_act,
};

// Has no append hook, unlike the search field: its frame has no trailing box, and SearchState's
// trailing and clear stay null here.
const nodes::Kind combobox_kind{
    .name = "combobox",
    .role = "combobox",
    .name_prop = "label",
    .create = combobox_create,
    .update = combobox_update,
    .agent_widget = search_field_widget,
    .agent_state = text_state,
    .agent_entry = suggestions_entry,
    .entry_role = "option",
    .entry_role2 = "listbox",
    .act = combobox_act,
};

}  // namespace ravu::native::kinds
