#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// Pressable rows and columns: a row or column whose "press" the runtime listens to takes focus,
// shows hover feedback and reports a primary click, Enter or Space (Enter in a dialog whose
// Enter confirms then answers the dialog with its confirm, as a choice made and taken at once); one
// that listens to "long-press", or holds a context popover, reports a touch long press or a
// secondary click and opens the popover. Main thread only.
namespace ravu::native::kinds {

// The press handlers of a row or column, owned by the node's state so that they go with its
// widgets.
struct PressState : nodes::KindState {
  std::vector<gtk::Connection> handlers;
  bool gestures = false;
  // The Enter that made this node's choice in a dialog, held to answer the dialog once the
  // choice has been taken.
  std::unique_ptr<GdkEvent, nodes::FreeEvent> confirming;
};

// The widget that takes presses: a card column's surface, else the node's outer widget.
GtkWidget* press_widget(nodes::Node& node);
// Installs focus, hover classes, the primary click and the Enter and Space shortcut.
void press_button(nodes::Node& node);
// Installs the long-press and secondary-click gestures, at most once.
void press_gestures(nodes::Node& node);
// Keeps the pressable node's sensitivity and pointer cursor in line with its props.
void press_update(nodes::Node& node);
// Hangs a context popover on the node's press widget and makes the node open it.
void attach_context_popover(nodes::Node& node, GtkWidget* popover);

// The agent slots rows and columns share.
std::string_view press_describe(nodes::Node& node);
GtkWidget* press_agent_widget(nodes::Node& node);
std::optional<std::string> press_act(nodes::Act& act, std::string_view action,
                                     const nodes::json::Object& args, bool& handled);

}  // namespace ravu::native::kinds
