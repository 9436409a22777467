#include "ravu/native/linux/kinds/press.hpp"

#include <format>
#include <utility>

#include "ravu/native/linux/kinds/dialog.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

constexpr const char* kContextPopoverKey = "ravu-context-popover";
// The press of a widget, for the arrows of a neighbouring choice to reach it.
constexpr const char* kPressRecordKey = "ravu-press-record";

GtkWidget* context_popover_of(Node& node) {
  auto* widget = press_widget(node);
  if (!node.mounted || widget == nullptr) return nullptr;
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), kContextPopoverKey));
}

// A disabled node stays silent, like a disabled button. A press may open a window or move the
// focus, as a button's does: what is typed right after it waits for the press to be answered, and
// goes where the answer puts it.
void emit_press(const nodes::EventRecord& record) {
  auto node = record.node.lock();
  if (!node || !node->enabled) return;
  if (node->window == nullptr) {
    nodes::emit(record, "press");
  } else {
    nodes::emit(record, "press", {}, {}, nodes::hold_keys(*node->window));
  }
}

// Enter on a choice in a dialog whose Enter confirms: the choice is made, the keys wait for the
// runtime to take it, and then this Enter comes back to the node and presses the confirm, which by
// then follows the choice (a date still to pick leaves it disabled, and Enter then does nothing).
bool enter_pressed(const nodes::EventRecord& record, GtkEventController* keys) {
  auto node = record.node.lock();
  if (!node || !node->enabled || node->window == nullptr) return true;
  auto& state = node->state_as<PressState>();
  auto* event = gtk_event_controller_get_current_event(keys);
  auto& hold = node->window->key_hold;
  if (state.confirming && event != nullptr && event == state.confirming.get() &&
      hold.replaying == event) {
    state.confirming.reset();
    auto* confirm = dialog_confirm_on_enter(press_widget(*node));
    if (confirm != nullptr && gtk_widget_is_sensitive(confirm)) gtk_widget_activate(confirm);
    return true;
  }
  if (event == nullptr || dialog_confirm_on_enter(press_widget(*node)) == nullptr) {
    emit_press(record);
    return true;
  }
  nodes::emit(record, "press", {}, {}, nodes::hold_keys(*node->window));
  state.confirming.reset(gdk_event_ref(event));
  hold.held.emplace_front(gdk_event_ref(event));
  return true;
}

// Whether the pressed node is one choice of a group whose arrows choose.
bool chooses(const nodes::EventRecord& pressed) {
  auto node = pressed.node.lock();
  return node && style::prop_is(node->props, "arrows", "choose");
}

// Up and Down on a choice whose "arrows" is "choose" go to the choice before or after it among
// its siblings and make it, as a radio group's arrows do; anywhere else they move the focus as
// the toolkit moves it.
bool arrow_pressed(const nodes::EventRecord& record, bool down) {
  if (!chooses(record)) return false;
  auto* widget = press_widget(*record.node.lock());
  const auto step = [down](GtkWidget* at) {
    return down ? gtk_widget_get_next_sibling(at) : gtk_widget_get_prev_sibling(at);
  };
  for (auto* next = step(widget); next != nullptr; next = step(next)) {
    auto* other =
        static_cast<nodes::EventRecord*>(g_object_get_data(G_OBJECT(next), kPressRecordKey));
    if (other == nullptr || !chooses(*other)) break;
    if (!gtk_widget_is_sensitive(next) || !gtk_widget_get_visible(next)) continue;
    gtk_widget_grab_focus(next);
    emit_press(*other);
    return true;
  }
  // At the first or the last choice the arrows stay on it.
  return true;
}

// A key, or its twin on the keypad, with no modifier held.
GtkShortcutTrigger* key_or_keypad(guint key, guint keypad) {
  return gtk_alternative_trigger_new(gtk_keyval_trigger_new(key, GdkModifierType(0)),
                                     gtk_keyval_trigger_new(keypad, GdkModifierType(0)));
}

// A shortcut of the controller that runs `pressed`, which it owns; the key goes on to the toolkit
// when `pressed` says it did nothing.
template <typename Pressed>
void add_key(GtkEventController* keys, GtkShortcutTrigger* trigger, Pressed pressed) {
  auto* action = gtk_callback_action_new(
      [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        return (*static_cast<Pressed*>(data))();
      },
      new Pressed(std::move(pressed)), [](gpointer data) { delete static_cast<Pressed*>(data); });
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                       gtk_shortcut_new(trigger, action));
}

void long_pressed(Node& node) {
  if (!node.enabled) return;
  if (nodes::emits(node, "long-press")) nodes::emit(nodes::EventRecord::of(node), "long-press");
  if (auto* popover = context_popover_of(node)) gtk_popover_popup(GTK_POPOVER(popover));
}

void on_long_press(const nodes::EventRecord& record, GtkGesture* gesture) {
  gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  if (auto node = record.node.lock()) long_pressed(*node);
}

// The name follows the label, such as a sender line's after another sender is chosen, the
// description its "description", as a button's does, and a choice's checked state its "checked".
void name_press(Node& node, GtkWidget* widget) {
  if (auto label = get_string(node.props, "label")) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(*label).c_str(), -1);
  }
  nodes::describe(widget, node.props);
  if (nodes::member(node.props, "checked") != nullptr) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_CHECKED,
                                nodes::get_bool(node.props, "checked", false)
                                    ? GTK_ACCESSIBLE_TRISTATE_TRUE
                                    : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                -1);
  }
}

}  // namespace

GtkWidget* press_widget(Node& node) {
  bool card = node.kind_name == "column" && nodes::get_bool(node.props, "card", false);
  return card ? node.inner.get() : node.outer.get();
}

void press_button(Node& node) {
  auto* widget = press_widget(node);
  auto& state = node.state_as<PressState>();
  gtk_widget_set_focusable(widget, true);
  name_press(node, widget);
  auto hover = get_string(node.props, "hover");
  if (hover && *hover == "none") {
    gtk_widget_add_css_class(widget, "ravu-quiet-press");
  } else {
    bool card = widget != node.outer.get();
    gtk_widget_add_css_class(widget, card ? "activatable" : "ravu-pressable");
    if (hover) {
      if (auto lit = style::color_class("ravu-hover", *hover, false)) {
        gtk_widget_add_css_class(widget, lit->c_str());
        gtk_widget_add_css_class(widget, "ravu-lit");
      }
    }
  }
  auto record = nodes::EventRecord::of(node);
  g_object_set_data_full(G_OBJECT(widget), kPressRecordKey, new nodes::EventRecord(record),
                         [](gpointer data) { delete static_cast<nodes::EventRecord*>(data); });
  nodes::hold_press(widget, record);
  // The row takes the keyboard as a button does, and says so when it gets or loses it.
  auto* focus = gtk_event_controller_focus_new();
  gtk_widget_add_controller(widget, focus);
  for (const char* signal : {"enter", "leave"}) {
    state.handlers.push_back(gtk::Connection::connect(
        focus, signal,
        [window = node.window](GtkEventControllerFocus*) { nodes::focus_changed(*window); }));
  }
  auto* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
  state.handlers.push_back(gtk::Connection::connect(
      click, "released", [record](GtkGestureClick* gesture, int, double, double) {
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        // A clicked choice is the chosen one, with the keyboard on it, as the arrows leave it:
        // Enter then carries out what the click chose.
        if (auto node = record.node.lock(); node && node->enabled && chooses(record)) {
          gtk_widget_grab_focus(press_widget(*node));
        }
        emit_press(record);
      }));

  auto* keys = gtk_shortcut_controller_new();
  add_key(keys, gtk_keyval_trigger_new(GDK_KEY_space, GdkModifierType(0)), [record] {
    emit_press(record);
    return true;
  });
  add_key(keys, key_or_keypad(GDK_KEY_Return, GDK_KEY_KP_Enter),
          [record, keys] { return enter_pressed(record, keys); });
  for (const bool down : {false, true}) {
    add_key(keys,
            down ? key_or_keypad(GDK_KEY_Down, GDK_KEY_KP_Down)
                 : key_or_keypad(GDK_KEY_Up, GDK_KEY_KP_Up),
            [record, down] { return arrow_pressed(record, down); });
  }
  gtk_widget_add_controller(widget, keys);
}

void press_gestures(Node& node) {
  auto* widget = press_widget(node);
  if (widget == nullptr) return;
  auto& state = node.state_as<PressState>();
  if (state.gestures) return;
  state.gestures = true;
  auto record = nodes::EventRecord::of(node);
  auto* touch = gtk_gesture_long_press_new();
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(touch), true);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(touch));
  state.handlers.push_back(gtk::Connection::connect(
      touch, "pressed", [record](GtkGestureLongPress* gesture, double, double) {
        on_long_press(record, GTK_GESTURE(gesture));
      }));
  auto* secondary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(secondary));
  state.handlers.push_back(gtk::Connection::connect(
      secondary, "pressed", [record](GtkGestureClick* gesture, int, double, double) {
        on_long_press(record, GTK_GESTURE(gesture));
      }));
}

void press_update(Node& node) {
  if (!nodes::emits(node, "press")) return;
  auto* widget = press_widget(node);
  gtk_widget_set_sensitive(widget, node.enabled);
  name_press(node, widget);
  style::press_cursor(widget, node.enabled, style::prop_is(node.props, "hover", "none"));
}

void attach_context_popover(Node& node, GtkWidget* popover) {
  auto* widget = press_widget(node);
  if (gtk_widget_get_parent(popover) != widget) {
    if (gtk_widget_get_parent(popover) != nullptr) gtk_widget_unparent(popover);
    gtk_widget_set_parent(popover, widget);
  }
  g_object_set_data(G_OBJECT(widget), kContextPopoverKey, popover);
  press_gestures(node);
}

std::string_view press_describe(Node& node) { return nodes::emits(node, "press") ? "button" : ""; }

GtkWidget* press_agent_widget(Node& node) { return press_widget(node); }

std::optional<std::string> press_act(nodes::Act& act, std::string_view action,
                                     const nodes::json::Object& args, bool& handled) {
  auto& node = *act.node;
  if (nodes::emits(node, "press") && nodes::pressed(action, args)) {
    handled = true;
    if (!node.enabled) return std::format("ref '{}' is disabled", act.ref);
    nodes::emit(nodes::EventRecord::of(node), "press");
  } else if (action == "context-click") {
    handled = true;
    if (!nodes::emits(node, "long-press") && context_popover_of(node) == nullptr) {
      return std::format("ref '{}' has no long press", act.ref);
    }
    long_pressed(node);
  } else {
    return std::nullopt;
  }
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

}  // namespace ravu::native::kinds
