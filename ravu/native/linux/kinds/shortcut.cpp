#include "ravu/native/linux/kinds/shortcut.hpp"

#include <cstdint>
#include <optional>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"

// The shortcut kind: a key combination that sends "press" for its node. Ordinary shortcuts yield
// to the focused widget; "before-focus" ones run first and stand back while a dialog or popover is
// open. No shortcut acts while a dialog is open, which answers its own keys. Digit and grave
// shortcuts match the physical key, whatever the layout makes of it.
namespace ravu::native::kinds {
namespace {

using nodes::Node;
using nodes::UiState;

struct ShortcutState : nodes::KindState {
  gtk::Ref<GtkShortcut> shortcut;
  GtkShortcutController* controller = nullptr;  // Owned by the window.
  nodes::KeyCombo combo;
  guint keycode = 0;
  bool before_focus = false;

  ~ShortcutState() override {
    if (controller != nullptr && shortcut) {
      gtk_shortcut_controller_remove_shortcut(controller, shortcut.get());
    }
  }
};

// The main keyboard's digit row and the key left of "1", by hardware key code.
guint physical_keycode(std::string_view keys, guint key) {
  char last = keys.back();
  if (last == '0') return 19;
  if (last >= '1' && last <= '9') return static_cast<guint>(last) - 39;
  if (key == GDK_KEY_grave) return 49;
  return 0;
}

bool surface_open(UiState& state) {
  return state.presented_dialog != nullptr || nodes::has_mapped_popover(GTK_WIDGET(state.window));
}

// Runs the shortcut for the key the controller is handling: true when it handled the key. The
// press carries the key's own time, by which a chord's second key counts from its first however
// late either is handled.
bool fire(Node& node, GtkEventController* controller) {
  auto* state = node.state_if<ShortcutState>();
  if (state == nullptr || nodes::key_taken(*node.window)) return false;
  if (state->before_focus && surface_open(*node.window)) return false;
  // Keys reaching the window from inside an open dialog belong to the dialog alone.
  if (node.window->presented_dialog != nullptr) return false;
  // What the shortcut does may move the focus: the keys after it wait until it has.
  nodes::emit(nodes::EventRecord::of(node), "press", std::nullopt, std::nullopt,
              nodes::hold_keys(*node.window), nodes::key_time(controller));
  return true;
}

GtkShortcutController* shortcut_controller(UiState& state, bool capture) {
  auto& slot = capture ? state.capture_shortcuts : state.bubble_shortcuts;
  if (!slot) {
    auto* controller = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(controller,
                                               capture ? GTK_PHASE_CAPTURE : GTK_PHASE_BUBBLE);
    slot = gtk::Ref<GtkShortcutController>::share(GTK_SHORTCUT_CONTROLLER(controller));
    gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
    nodes::keep_key_hold_first(state);
  }
  return slot.get();
}

bool trigger_matches(const ShortcutState& shortcut, guint key, GdkModifierType modifiers) {
  return shortcut.keycode == 0 && shortcut.combo.key == key &&
         shortcut.combo.modifiers == modifiers;
}

Node* find_shortcut(UiState& state, bool before_focus, guint key, guint keycode,
                    GdkModifierType modifiers) {
  if (!state.root) return nullptr;
  auto candidates = [&](auto matches) -> Node* {
    for (auto& child : state.root->children) {
      auto* shortcut = child->kind_name == "shortcut" ? child->state_if<ShortcutState>() : nullptr;
      if (shortcut != nullptr && shortcut->before_focus == before_focus && matches(*shortcut)) {
        return child.get();
      }
    }
    return nullptr;
  };
  if (auto* found =
          candidates([&](const ShortcutState& s) { return trigger_matches(s, key, modifiers); })) {
    return found;
  }
  return candidates([&](const ShortcutState& s) {
    return s.keycode != 0 && s.keycode == keycode && s.combo.modifiers == modifiers;
  });
}

gboolean key_pressed(UiState& state, GtkEventController* controller, guint key, guint keycode,
                     GdkModifierType raw) {
  if (gtk_event_controller_get_current_event(controller) == nullptr) return false;
  auto modifiers = GdkModifierType(raw & gtk_accelerator_get_default_mod_mask());
  bool capture = gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE;
  auto* found = find_shortcut(state, capture, key, keycode, modifiers);
  if (found == nullptr && capture && key == GDK_KEY_space && modifiers == 0) {
    // Space with a button focused runs the window's Space shortcut rather than the button.
    auto* focus = gtk_root_get_focus(GTK_ROOT(state.window));
    if (focus != nullptr && GTK_IS_BUTTON(focus) && !surface_open(state)) {
      found = find_shortcut(state, false, key, 0, modifiers);
    }
  }
  if (found == nullptr && capture && key == GDK_KEY_a && modifiers == GDK_CONTROL_MASK) {
    // Ctrl+A in a list runs the window's own shortcut, which knows every row of the list, rather
    // than the list's, which chooses only the rows that have arrived.
    auto* focus = gtk_root_get_focus(GTK_ROOT(state.window));
    if (focus != nullptr && !surface_open(state) &&
        (gtk_widget_get_ancestor(focus, GTK_TYPE_LIST_VIEW) != nullptr ||
         gtk_widget_get_ancestor(focus, GTK_TYPE_GRID_VIEW) != nullptr)) {
      found = find_shortcut(state, false, key, 0, modifiers);
    }
  }
  return found != nullptr && fire(*found, controller);
}

GtkEventController* key_controller(UiState& state, bool capture) {
  auto& slot = capture ? state.capture_keys : state.bubble_keys;
  if (!slot) {
    auto* controller = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller,
                                               capture ? GTK_PHASE_CAPTURE : GTK_PHASE_BUBBLE);
    slot = gtk::Ref<GtkEventController>::share(controller);
    gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
    nodes::keep_key_hold_first(state);
    state.window_signals.push_back(gtk::Connection::connect(
        controller, "key-pressed",
        [&state](GtkEventControllerKey* keys, guint key, guint keycode,
                 GdkModifierType modifiers) -> gboolean {
          return key_pressed(state, GTK_EVENT_CONTROLLER(keys), key, keycode, modifiers);
        }));
  }
  return slot.get();
}

bool shortcut_create(Node& node) {
  auto keys = nodes::get_string(node.props, "keys");
  auto combo = keys ? nodes::parse_shortcut(*keys) : std::nullopt;
  if (!combo) return false;
  auto& ui = *node.window;
  auto& state = node.state_as<ShortcutState>();
  state.before_focus = nodes::get_bool(node.props, "before-focus", false);
  state.combo = *combo;
  state.keycode = physical_keycode(*keys, combo->key);
  bool plain_space = combo->key == GDK_KEY_space && combo->modifiers == 0;
  state.controller = shortcut_controller(ui, state.before_focus);
  auto* trigger = state.keycode == 0 ? gtk_keyval_trigger_new(combo->key, combo->modifiers)
                                     : GTK_SHORTCUT_TRIGGER(g_object_ref(gtk_never_trigger_get()));
  // The shortcut goes with the node's state, so the action never outlives the node.
  auto* action = gtk_callback_action_new(
      [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        return gtk::guarded("shortcut", [&] {
          auto& node = *static_cast<Node*>(data);
          auto* state = node.state_if<ShortcutState>();
          return state != nullptr && fire(node, GTK_EVENT_CONTROLLER(state->controller));
        });
      },
      &node, nullptr);
  state.shortcut = gtk::Ref<GtkShortcut>::adopt(gtk_shortcut_new(trigger, action));
  if (state.keycode != 0 || (plain_space && !state.before_focus)) {
    key_controller(ui, state.before_focus || plain_space);
  }
  gtk_shortcut_controller_add_shortcut(state.controller,
                                       GTK_SHORTCUT(g_object_ref(state.shortcut.get())));
  return true;
}

}  // namespace

bool popover_shortcut(UiState& state, GtkEventController* keys, guint key, guint keycode,
                      GdkModifierType raw) {
  auto modifiers = GdkModifierType(raw & gtk_accelerator_get_default_mod_mask());
  if ((modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK)) == 0) return false;
  auto* found = find_shortcut(state, false, key, keycode, modifiers);
  return found != nullptr && fire(*found, keys);
}

const nodes::Kind shortcut_kind{
    .name = "shortcut",
    .create = shortcut_create,
};

}  // namespace ravu::native::kinds
