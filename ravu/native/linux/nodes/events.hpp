#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// What the native host tells the runtime: event records, echoes of control values with their
// sequence numbers, focus reports, and the accessible ids by which a node is found. Main thread
// only.
namespace ravu::native::nodes {

// What a kind's signal handler needs to report for its node: the window it belonged to when the
// handler was connected, and the node itself, held weakly, so that a late signal after the node
// has gone reports nothing.
struct EventRecord {
  int window_id = 0;
  std::uint64_t generation = 0;
  std::string label;
  std::uint32_t node_id = 0;
  std::optional<std::string> detail;  // What the handler stands for (a case name, ...).
  std::weak_ptr<Node> node;

  static EventRecord of(Node& node, std::optional<std::string> detail = std::nullopt);
};

// One event record in the protocol's member order, handed to the runtime.
struct EventText {
  int window_id = 0;
  std::string_view label;
  std::uint64_t generation = 0;
  std::uint32_t node_id = 0;
  std::optional<std::string_view> key, item;
  std::string_view event;
  std::optional<std::string_view> value;  // Already JSON.
  std::optional<std::uint64_t> sequence;
  std::optional<std::uint64_t> hold;  // The key hold that waits for this event's answer.
  // The time the window system gave the key that caused the event, in its milliseconds.
  std::optional<std::uint32_t> time;
};
// Formats the record and hands it to the runtime.
void emit_event(const EventText& text);

// Sends the event for the record's node with its row keys (nothing when the node has gone); a
// "press" or "pick" then closes the enclosing open context popover. `time` is the window system's
// time of the key that caused it, when a key did.
void emit(const EventRecord& record, std::string_view event,
          std::optional<std::string_view> value = std::nullopt,
          std::optional<std::uint64_t> sequence = std::nullopt,
          std::optional<std::uint64_t> hold = std::nullopt,
          std::optional<std::uint32_t> time = std::nullopt);
// The user changed the control's echoed value: stores it under the kind's echo prop, advances
// the node's echo sequence and sends the event with it (and, with `include_value`, the value).
void emit_echo(const EventRecord& record, std::string_view event, const json::Value& value,
               bool include_value, std::optional<std::uint64_t> hold = std::nullopt);
// Sends an event of the UI state's root (node 0), outside any row.
void emit_window_event(UiState& state, std::string_view event,
                       std::optional<std::string_view> value);

// Whether the node's "events" lists the name.
bool emits(const Node& node, std::string_view event);

// Reports this node as focused now, unless it is what was reported last; a node of a kind that
// holds no focus reports the focusable node that contains the focus instead.
void report_focus(Node& node);
// Schedules one focus report for the window (coalescing any number of calls).
void focus_changed(UiState& state);
// Tells the runtime now where the focus is, even when that was told last.
void report_focus_again(UiState& state);
// Whether `focus` is the widget or inside it.
bool contains_focus(GtkWidget* widget, GtkWidget* focus);

// The node's accessible id: its static id, or for a row node "<owner>/<escaped key>/<id>" (the
// owner's accessible id or "list"), or "<owner>/<escaped key>" for the top node of a row.
std::optional<std::string> accessible_id(const Node& node);
// The key with "%" written "%25" and "/" written "%2F".
std::string escaped_key(std::string_view key);
// A box that carries the node's accessible id (and the button role for a pressable row or
// column).
GtkWidget* accessible_box_new(const Node& node, GtkOrientation orientation, int spacing);
// Gives an accessible box the press that its action for a screen reader sends, as its click and
// keys send it, and enables that action; the box keeps a copy. Nothing for any other widget. GTK
// thread.
void hold_press(GtkWidget* widget, const EventRecord& record);
// A scrolled window that a screen reader can name by its label; the toolkit's own role for one
// takes no name, though it takes the focus when nothing inside it can.
GtkWidget* scroller_new();
// The control itself, or, when the node has an accessible id, an accessible box holding it.
GtkWidget* wrap_control(const Node& node, GtkWidget* control);
// Whether the widget is an accessible box.
bool is_accessible_box(GtkWidget* widget);
// Gives the box a new accessible id (none removes it).
void set_box_id(GtkWidget* box, std::optional<std::string_view> id);
// The focus move of a box that is itself a control, such as a pressable row: the box is a stop of
// its own, before what it holds going forward and after it going back, so that Tab and the arrows
// reach a control whose children are only its face. `inner` moves among the children. For a box
// that takes no focus, `inner` alone.
gboolean focus_box(GtkWidget* box, GtkDirectionType direction,
                   gboolean (*inner)(GtkWidget*, GtkDirectionType));
// Marks the widgets that take focus first, and next, when Tab enters the box. Without a next, Tab
// goes on from the first in the box's own order, round from its start.
void set_focus_first(GtkWidget* box, GtkWidget* first, GtkWidget* then);

// Asks assistive technology to announce the message.
void announce(GtkWidget* widget, std::string_view message,
              GtkAccessibleAnnouncementPriority priority);

// The window system's time of the key that the controller is handling; none when it gave none.
std::optional<std::uint32_t> key_time(GtkEventController* controller);

// Hands the keys pressed in `widget` to `handler(key, modifiers)`, or `handler(key, modifiers,
// time)` with the key's `key_time`, before the widget's own controllers hear them; the handler
// answers whether it took the key. Dropping the connection stops the hearing. GTK thread.
template <class Handler>
gtk::Connection hear_keys_first(GtkWidget* widget, Handler handler) {
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(widget, keys);
  return gtk::Connection::connect(
      keys, "key-pressed",
      [handler = std::move(handler)](GtkEventControllerKey* controller, guint key, guint,
                                     GdkModifierType modifiers) -> gboolean {
        if constexpr (std::is_invocable_v<Handler&, guint, GdkModifierType,
                                          std::optional<std::uint32_t>>) {
          return handler(key, modifiers, key_time(GTK_EVENT_CONTROLLER(controller)));
        } else {
          return handler(key, modifiers);
        }
      });
}

// Whether an act is a press: "click", or "key" with "Enter" or " ".
bool pressed(std::string_view action, const json::Object& args);
// The one text that an act's "values" holds, as a "select" act gives it; none when "values" is
// missing or holds anything else. The view lives as long as the arguments.
std::optional<std::string_view> single_value(const json::Object& args);
// Presses the act's target widget, answering the act after the press has shown.
std::optional<std::string> activate_act(Act& act, std::string_view action, const json::Object& args,
                                        bool& handled);
// Answers the act after the widget's signal and the next painted frame (without a widget, after
// the next painted frame of the target); fails it when the control goes first.
void act_after(Act& act, GtkWidget* widget, const char* signal);

// The bounds, in the label's coordinates, of the pixels its text actually paints; none without a
// native surface or renderer, at zero size, or when nothing is painted.
std::optional<graphene_rect_t> label_ink(GtkLabel* label);

// After the window's first frame, at low priority, renders once a small scene with each kind of
// drawing the widgets use, so that the first interaction does not pay for the renderer's set-up.
void warm_up_renderer(UiState& state);

}  // namespace ravu::native::nodes
