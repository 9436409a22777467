#include "ravu/native/linux/nodes/input.hpp"

#include <array>
#include <format>
#include <utility>

#include <adwaita.h>

#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

namespace ravu::native::nodes {
namespace {

struct NamedKey {
  std::string_view name;
  guint key;
};

// A named key of shortcut texts, and its value as a keyboard event names it, which is how
// assistive technology writes the key.
struct ShortcutKey {
  std::string_view name;
  guint key;
  std::string_view spoken;
};

constexpr std::array<ShortcutKey, 15> kShortcutKeys{{{"enter", GDK_KEY_Return, "Enter"},
                                                     {"escape", GDK_KEY_Escape, "Escape"},
                                                     {"backspace", GDK_KEY_BackSpace, "Backspace"},
                                                     {"delete", GDK_KEY_Delete, "Delete"},
                                                     {"space", GDK_KEY_space, "Space"},
                                                     {"tab", GDK_KEY_Tab, "Tab"},
                                                     {"up", GDK_KEY_Up, "ArrowUp"},
                                                     {"down", GDK_KEY_Down, "ArrowDown"},
                                                     {"left", GDK_KEY_Left, "ArrowLeft"},
                                                     {"right", GDK_KEY_Right, "ArrowRight"},
                                                     {"comma", GDK_KEY_comma, ","},
                                                     {"period", GDK_KEY_period, "."},
                                                     {"slash", GDK_KEY_slash, "/"},
                                                     {"question", GDK_KEY_question, "?"},
                                                     {"grave", GDK_KEY_grave, "`"}}};

constexpr std::array<NamedKey, 11> kAgentKeys{{{"Enter", GDK_KEY_Return},
                                               {"Escape", GDK_KEY_Escape},
                                               {"Backspace", GDK_KEY_BackSpace},
                                               {"Delete", GDK_KEY_Delete},
                                               {"Tab", GDK_KEY_Tab},
                                               {"ArrowUp", GDK_KEY_Up},
                                               {"ArrowDown", GDK_KEY_Down},
                                               {"ArrowLeft", GDK_KEY_Left},
                                               {"ArrowRight", GDK_KEY_Right},
                                               {"Home", GDK_KEY_Home},
                                               {"End", GDK_KEY_End}}};

struct Modifier {
  std::string_view word;
  GdkModifierType mask;
  std::string_view spoken;
};
constexpr std::array<Modifier, 3> kModifiers{{{"primary", GDK_CONTROL_MASK, "Control"},
                                              {"shift", GDK_SHIFT_MASK, "Shift"},
                                              {"alt", GDK_ALT_MASK, "Alt"}}};

std::optional<GdkModifierType> modifier_of(std::string_view word) {
  auto found = std::ranges::find(kModifiers, word, &Modifier::word);
  if (found == kModifiers.end()) return std::nullopt;
  return found->mask;
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The widget that takes focus for the node: a radio group's active button, else its first one.
GtkWidget* focus_target(Node& node) {
  auto* widget = node.inner.get();
  // A pressable row takes the keys on its outer widget, around what it shows.
  if (widget != nullptr && !gtk_widget_get_focusable(widget) && node.outer &&
      gtk_widget_get_focusable(node.outer.get())) {
    return node.outer.get();
  }
  if (node.kind_name != "radio-group") return widget;
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_CHECK_BUTTON(child) && gtk_check_button_get_active(GTK_CHECK_BUTTON(child))) {
      return child;
    }
  }
  return gtk_widget_get_first_child(widget);
}

bool empty_keyed_list(Node& node) {
  return (node.kind_name == "list" || node.kind_name == "table") && instances_of(node).empty();
}

// Whether a text field on screen has the focus. A widget shown again (a list coming back as a
// search widens) must not take the focus from the field being typed into, and a field shown again
// must not grab itself, which would select what it holds.
bool typing_in_field(Node& node) {
  auto* focused = gtk_root_get_focus(GTK_ROOT(node.window->window));
  if (focused == nullptr || !gtk_widget_get_mapped(focused)) return false;
  return GTK_IS_EDITABLE(focused) || GTK_IS_TEXT_VIEW(focused);
}

// The first mounted node under `node` that takes the focus when it is shown.
Node* autofocused(Node& node) {
  for (auto& child : node.children) {
    if (child->mounted && get_bool(child->props, "autofocus", false)) return child.get();
    if (auto* found = autofocused(*child)) return found;
  }
  return nullptr;
}

// The nearest widget from `widget` up that keeps the keyboard out for now: a window's content
// while a dialog over it is open or still closing, a pane while a panel holds the keys.
GtkWidget* shut_to_keyboard(GtkWidget* widget) {
  for (auto* at = widget; at != nullptr; at = gtk_widget_get_parent(at)) {
    if (!gtk_widget_get_can_focus(at)) return at;
  }
  return nullptr;
}

// The focus asked for before the widget could take it, once it can.
void focus_when_pending(Node& node) {
  if (!node.focus_pending) return;
  node.focus_pending = false;
  if (!focus(node)) focus_settled(*node.window);
}

// The focus waits for `shut` to let the keyboard in again, as it waits for a widget to be shown.
// Keys typed meanwhile are not held for it: they belong to what has the keyboard over it, such as
// the dialog, which may stay open for as long as the person likes.
void focus_once_open(Node& node, GtkWidget* shut) {
  node.focus_pending = true;
  node.core_signals.push_back(gtk::Connection::connect(
      shut, "notify::can-focus",
      [&node](GtkWidget* widget, GParamSpec*) {
        if (gtk_widget_get_can_focus(widget)) focus_when_pending(node);
      },
      true));
}

void on_map(Node& node) {
  if (node.focus_pending) {
    focus_when_pending(node);
  } else if (get_bool(node.props, "autofocus", false) && !typing_in_field(node)) {
    auto* target = focus_target(node);
    if (target != nullptr && gtk_widget_grab_focus(target)) report_focus(node);
  }
}

// Set while `focus` grabs the focus for the view.
bool asking = false;

}  // namespace

std::optional<KeyCombo> parse_shortcut(std::string_view keys) {
  KeyCombo combo;
  while (true) {
    auto plus = keys.find('+');
    if (plus == std::string_view::npos) break;
    auto modifier = modifier_of(keys.substr(0, plus));
    if (!modifier) return std::nullopt;
    combo.modifiers = GdkModifierType(combo.modifiers | *modifier);
    keys.remove_prefix(plus + 1);
  }
  if (keys.size() == 1 && ascii_alnum(keys[0])) {
    combo.key = gdk_unicode_to_keyval(static_cast<guint32>(keys[0]));
    return combo;
  }
  auto found = std::ranges::find(kShortcutKeys, keys, &ShortcutKey::name);
  if (found == kShortcutKeys.end()) return std::nullopt;
  combo.key = found->key;
  return combo;
}

std::optional<std::string> accelerator_label(std::string_view keys, bool accessible) {
  auto combo = parse_shortcut(keys);
  if (!combo) return std::nullopt;
  if (!accessible) {
    std::unique_ptr<char, decltype(&g_free)> label(
        gtk_accelerator_get_label(combo->key, combo->modifiers), &g_free);
    return std::string(label.get());
  }
  // The spoken form follows the key-shortcuts notation: modifier names, then the key's value; a
  // letter or digit is its own value.
  std::string spoken;
  for (const auto& modifier : kModifiers) {
    if ((combo->modifiers & modifier.mask) != 0) spoken += std::format("{}+", modifier.spoken);
  }
  auto named = std::ranges::find(kShortcutKeys, combo->key, &ShortcutKey::key);
  if (named != kShortcutKeys.end()) return spoken + std::string(named->spoken);
  spoken += static_cast<char>(gdk_keyval_to_unicode(combo->key));
  return spoken;
}

std::optional<KeyCombo> agent_key(std::string_view name) {
  KeyCombo combo;
  for (;;) {
    auto plus = name.find('+');
    if (plus == std::string_view::npos || plus == 0) break;
    auto modifier = modifier_of(name.substr(0, plus));
    if (!modifier) return std::nullopt;
    combo.modifiers = GdkModifierType(combo.modifiers | *modifier);
    name.remove_prefix(plus + 1);
  }
  if (name == "grave") {
    combo.key = (combo.modifiers & GDK_SHIFT_MASK) != 0 ? GDK_KEY_asciitilde : GDK_KEY_grave;
    return combo;
  }
  if (auto found = std::ranges::find(kAgentKeys, name, &NamedKey::name);
      found != kAgentKeys.end()) {
    combo.key = found->key;
    return combo;
  }
  if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
      g_utf8_strlen(name.data(), static_cast<gssize>(name.size())) != 1) {
    return std::nullopt;
  }
  combo.key = gdk_unicode_to_keyval(g_utf8_get_char(name.data()));
  return combo;
}

constexpr const char* kSelectWithFocus = "ravu-select-with-focus";

void select_with_focus(Node& node, int anchor, int caret) {
  if (!node.inner || !GTK_IS_EDITABLE(node.inner.get())) return;
  g_object_set_data_full(G_OBJECT(node.inner.get()), kSelectWithFocus, new std::pair(anchor, caret),
                         [](gpointer data) { delete static_cast<std::pair<int, int>*>(data); });
}

// Gives the field the selection asked for with its focus, once the focus has come: the toolkit
// lets go of a field's selection as the focus leaves it, and a window coming up can move it on
// and back before it settles.
void take_selection(GtkWidget* field) {
  using Selection = std::pair<int, int>;
  auto* text = GTK_IS_TEXT(field) ? field : nullptr;
  if (text == nullptr && GTK_IS_EDITABLE(field)) {
    auto* delegate = gtk_editable_get_delegate(GTK_EDITABLE(field));
    text = delegate != nullptr ? GTK_WIDGET(delegate) : nullptr;
  }
  if (text == nullptr || !gtk_widget_is_focus(text)) return;
  if (auto* wanted =
          static_cast<Selection*>(g_object_steal_data(G_OBJECT(field), kSelectWithFocus))) {
    gtk_editable_select_region(GTK_EDITABLE(field), wanted->first, wanted->second);
    delete wanted;
  }
}

bool focus_asked() { return asking; }

bool focus(Node& node) {
  if (!node.inner) return false;
  if (!gtk_widget_get_mapped(node.inner.get()) || empty_keyed_list(node)) {
    node.focus_pending = true;
    // Keys wait for a widget that is about to be shown, not for a list that may stay empty.
    if (!gtk_widget_get_mapped(node.inner.get())) focus_deferred(*node.window);
    return true;
  }
  auto* target = focus_target(node);
  if (target == nullptr) return false;
  if (auto* shut = shut_to_keyboard(target)) {
    focus_once_open(node, shut);
    return true;
  }
  // Grabbing again a field that has the focus would select what was typed into it, and the next
  // key would replace it.
  auto* focused = gtk_root_get_focus(GTK_ROOT(node.window->window));
  bool has_it =
      focused != nullptr && (focused == target || gtk_widget_is_ancestor(focused, target));
  if (!has_it) {
    asking = true;
    const bool took = gtk_widget_grab_focus(target);
    asking = false;
    if (!took) return false;
  }
  take_selection(node.inner.get());
  report_focus(node);
  node.focus_pending = false;
  focus_settled(*node.window);
  return true;
}

bool holds_keyboard(GtkWidget* widget) {
  auto* root = gtk_widget_get_root(widget);
  return root != nullptr && contains_focus(widget, gtk_root_get_focus(root));
}

GtkWidget* surface_of(GtkWidget* widget) {
  auto* surface = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER);
  return surface != nullptr ? surface : gtk_widget_get_ancestor(widget, ADW_TYPE_DIALOG);
}

void keep_keyboard_in_surface(GtkWidget* widget) {
  auto* root = gtk_widget_get_root(widget);
  auto* focus = root == nullptr ? nullptr : gtk_root_get_focus(root);
  if (root == nullptr || (focus != nullptr && gtk_widget_is_sensitive(focus))) return;
  auto* surface = surface_of(widget);
  if (surface == nullptr) return;
  gtk_root_set_focus(root, nullptr);
  gtk_widget_child_focus(surface, GTK_DIR_TAB_FORWARD);
}

void focus_on_presenting(Node& surface, GtkWidget* first) {
  // A surface shown for the first time maps its controls after it is presented, and the control
  // takes the focus then. One shown again is on screen at once, inside the presenting, and the
  // focus it takes there does not outlast it: the window is left with none.
  if (auto* control = autofocused(surface); control != nullptr && control->inner) {
    focus(*control);
    return;
  }
  if (first == nullptr || !gtk_widget_get_mapped(first)) return;
  auto* held = gtk_root_get_focus(GTK_ROOT(surface.window->window));
  if (held == nullptr || !gtk_widget_is_ancestor(held, surface.inner.get())) {
    gtk_widget_grab_focus(first);
  }
}

void input_attach(Node& node) {
  auto* widget = node.inner.get();
  if (widget == nullptr) return;
  if (node.kind->focusable()) {
    auto* controller = gtk_event_controller_focus_new();
    gtk_widget_add_controller(widget, controller);
    auto* state = node.window;
    node.core_signals.push_back(
        gtk::Connection::connect(controller, "enter", [state, widget](GtkEventControllerFocus*) {
          take_selection(widget);
          focus_changed(*state);
        }));
    node.core_signals.push_back(gtk::Connection::connect(
        controller, "leave", [state](GtkEventControllerFocus*) { focus_changed(*state); }));
  }
  node.core_signals.push_back(
      gtk::Connection::connect(widget, "map", [&node](GtkWidget*) { on_map(node); }, true));
  if (gtk_widget_get_mapped(widget) && get_bool(node.props, "autofocus", false)) on_map(node);
}

void field_insert_text(Node& node, std::string_view text) {
  auto* widget = node.inner.get();
  std::string inserted(text);
  std::string now;
  node.syncing = true;
  if (GTK_IS_EDITABLE(widget)) {
    auto* editable = GTK_EDITABLE(widget);
    gtk_editable_delete_selection(editable);
    int position = gtk_editable_get_position(editable);
    gtk_editable_insert_text(editable, inserted.c_str(), -1, &position);
    gtk_editable_set_position(editable, position);
    now = gtk_editable_get_text(editable);
  } else if (GTK_IS_TEXT_VIEW(widget)) {
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    gtk_text_buffer_delete_selection(buffer, true, true);
    gtk_text_buffer_insert_at_cursor(buffer, inserted.c_str(), -1);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    std::unique_ptr<char, decltype(&g_free)> all(
        gtk_text_buffer_get_text(buffer, &start, &end, false), &g_free);
    now = all.get();
  }
  node.syncing = false;
  emit_echo(EventRecord::of(node), "change", json::Value(now), true);
}

bool has_mapped_popover(GtkWidget* widget) {
  if (widget == nullptr || !gtk_widget_get_mapped(widget)) return false;
  if (GTK_IS_POPOVER(widget)) return true;
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (has_mapped_popover(child)) return true;
  }
  return false;
}

}  // namespace ravu::native::nodes
