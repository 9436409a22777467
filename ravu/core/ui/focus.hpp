#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"

// Where keyboard focus should be in a native window. The walk reads the view's descriptor and
// the input values last sent to the host; all of it is pure and runs under the runtime's lock.
namespace ravu::ui {

// A focusable place: a node, and the row key of its instance (the innermost key in nested lists).
struct FocusTarget {
  std::uint32_t node = 0;
  std::optional<std::string> key;

  // {"op": "focus", "node": n} with "key" when the target has one.
  platform::json::Object operation() const;

  friend bool operator==(const FocusTarget&, const FocusTarget&) = default;
};

// One live instance of a focusable node.
struct FocusNode {
  FocusTarget target;
  std::string kind;
  bool visible = true;
  bool enabled = true;
  bool autofocus = false;
  bool in_toolbar = false;
};

// Whether the runtime still has to place focus.
enum class FocusStage { settled, initial, lost };

// A window's focus bookkeeping.
struct FocusBook {
  std::optional<platform::json::Object> pending;
  std::optional<FocusTarget> focused;
  // Last focus reported inside each dialog or popover; the empty key is the window content.
  std::map<std::optional<std::uint32_t>, FocusTarget> per_overlay;
  std::vector<std::uint32_t> open_dialogs;
  FocusStage stage = FocusStage::initial;
  // The batch that carried the last focus the application asked for, 0 before any or once the
  // host has reported that focus, and the control it named.
  std::uint64_t asked_in = 0;
  std::optional<FocusTarget> asked_for;
  // How often the person has moved the focus with a key or the pointer, as the host counts it.
  std::uint64_t person_moves = 0;
  // The count of the person's moves when the pending request began to wait for its control.
  std::optional<std::uint64_t> held_at;
};

// The live focusable instances of the window, in descriptor order with toolbar items last. The
// restriction only prunes list rows that cannot hold it.
std::vector<FocusNode> live_focus_nodes(const ViewDescriptor& view,
                                        const std::vector<platform::json::Value>& values,
                                        std::optional<std::uint32_t> active_dialog,
                                        const FocusTarget* restriction);

// The nearest ancestor of the node that is a "dialog" or "popover"; none for the window content.
std::optional<std::uint32_t> containing_overlay(const std::vector<NodeDescriptor>& nodes,
                                                std::uint32_t id);

// The current value of a node's property: a row member for a row-field property, else the
// property's value; none when the node has no such property.
std::optional<platform::json::Value> focus_value(const ViewDescriptor& view,
                                                 const NodeDescriptor& node, std::string_view name,
                                                 const std::vector<platform::json::Value>& values,
                                                 const platform::json::Object* row);

// Brings the window's open dialogs up to date and gives the active one (the earliest opened).
std::optional<std::uint32_t> sync_focus_dialogs(const ViewDescriptor& view,
                                                const std::vector<platform::json::Value>& values,
                                                FocusBook& book);

// Whether the pending request names a control of the window's content that the values sent hide
// or disable, and so waits for a later batch that shows it: the render that asks for a list's
// focus may be the one that puts its loading state in its place. A move of the focus by the person
// while it waits ends the wait: the request is dropped.
bool holds_back_request(const ViewDescriptor& view, const std::vector<platform::json::Value>& sent,
                        FocusBook& book);

// The focus operation of one batch, if any: a pending request, a restore of lost focus, or an
// initial placement.
std::optional<platform::json::Object> decide_focus(const ViewDescriptor& view,
                                                   const std::vector<platform::json::Value>& sent,
                                                   FocusBook& book);

// Whether a report of the target, made before the toolkit answered batch `answered`, is out of
// date: a focus was asked for in a later batch, the toolkit has not reported that focus yet, and
// the target can no longer hold the focus (a control of a page or form that went). Taken in, it
// would look lost and send the keyboard to the window's first control, away from where the
// application put it. A report of the control asked for shows the request applied: every report
// after it is taken in, answered or not.
bool outdated_report(const ViewDescriptor& view, const std::vector<platform::json::Value>& sent,
                     FocusBook& book, const FocusTarget& target, std::uint64_t answered);

// Takes the host's report that focus is now on the target; false when the target is not a live
// focusable instance. A report on a node that the values sent since have hidden leaves a pending
// request that places the focus again.
bool record_focus(const ViewDescriptor& view, const std::vector<platform::json::Value>& sent,
                  FocusBook& book, const FocusTarget& target);

}  // namespace ravu::ui
