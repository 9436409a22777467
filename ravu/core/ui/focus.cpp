#include "ravu/core/ui/focus.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "ravu/core/ui/kinds.hpp"
#include "ravu/core/ui/rows.hpp"
#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/tree.hpp"

namespace ravu::ui {

namespace json = platform::json;

json::Object FocusTarget::operation() const {
  json::Object op;
  op["op"] = "focus";
  op["node"] = node;
  if (key) op["key"] = *key;
  return op;
}

std::optional<json::Value> focus_value(const ViewDescriptor& view, const NodeDescriptor& node,
                                       std::string_view name,
                                       const std::vector<json::Value>& values,
                                       const json::Object* row) {
  auto* property = node.prop(name);
  if (property == nullptr) return std::nullopt;
  if (auto* field = std::get_if<property::Field>(&property->value)) {
    if (row == nullptr) return std::nullopt;
    auto* member = row->if_contains(field->name);
    return member ? std::optional<json::Value>(*member) : std::optional<json::Value>(nullptr);
  }
  return property_value(view, *property, values);
}

namespace {

std::optional<std::string> focus_string(const std::optional<json::Value>& value) {
  if (!value) return std::nullopt;
  if (value->is_bool()) return value->get_bool() ? "true" : "false";
  if (value->is_string()) return std::string(value->get_string());
  return std::nullopt;
}

std::optional<bool> as_bool(const std::optional<json::Value>& value) {
  if (value && value->is_bool()) return value->get_bool();
  return std::nullopt;
}

std::optional<std::uint32_t> as_node_id(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  std::error_code error;
  if (!value->is_int64() && !value->is_uint64()) return std::nullopt;
  auto id = value->to_number<std::uint32_t>(error);
  if (error) return std::nullopt;
  return id;
}

// What a node passes to its children during the walk.
struct FocusState {
  enum class Children { any, hide, match };
  Children children = Children::any;
  std::optional<std::string> match;
  bool visible = true;
  bool enabled = true;
  bool toolbar = false;
};

struct Walk {
  const ViewDescriptor& view;
  const std::vector<json::Value>& values;
  std::optional<std::uint32_t> active_dialog;
  const FocusTarget* restriction;
  // Leaves out the rows of a hidden list, none of which can take the focus, and ends at the first
  // visible, enabled autofocus node outside the toolbars, which nothing after it can displace:
  // for a walk that chooses where the focus goes.
  bool visible_only = false;
  bool chosen = false;
  std::unordered_map<std::uint32_t, bool> visited_visible;
  std::vector<FocusNode> main;
  std::vector<FocusNode> toolbar;

  struct Row {
    const json::Object* row = nullptr;
    std::optional<std::string> key;
    const std::vector<FieldDescriptor>* fields = nullptr;
    bool held = false;  // it lies in a row of a list that holds the keyboard for its rows
  };

  // A row or column that is pressed takes the keyboard as a button does, also in the rows of a
  // repeat, and so does one whose "focusable" is true, fixed or bound, which only holds it. In a
  // list row the list holds the keyboard for it.
  bool pressed_control(const NodeDescriptor& node, const Row& row) const {
    if (node.kind != "row" && node.kind != "column") return false;
    if (as_bool(value(node, "focusable", row)) == true) return true;
    return std::ranges::any_of(view.actions, [&](const ActionDescriptor& action) {
      return action.node == node.node && action.event == "press";
    });
  }

  std::optional<json::Value> value(const NodeDescriptor& node, std::string_view name,
                                   const Row& row) const {
    return focus_value(view, node, name, values, row.row);
  }

  bool own_visibility(const NodeDescriptor& node, const Row& row, const FocusState* parent) {
    bool visible = true;
    if (parent) {
      if (!parent->visible || parent->children == FocusState::Children::hide) visible = false;
      if (parent->children == FocusState::Children::match) {
        auto case_value = focus_string(value(node, "case", row));
        if (parent->match ? case_value != parent->match : node.prop("case") != nullptr) {
          visible = false;
        }
      }
    }
    if (as_bool(value(node, "visible", row)) == false) visible = false;
    if (node.kind == "pane") {
      if (auto shown = as_bool(value(node, "shown", row))) visible = visible && *shown;
    } else if (node.kind == "dialog") {
      visible = visible && active_dialog == node.node;
    } else if (node.kind == "popover") {
      visible = visible && as_bool(value(node, "open", row)) == true;
      if (visible && !node.prop("anchor-key")) {
        auto anchor = value(node, "anchor", row);
        if (auto id = as_node_id(anchor ? &*anchor : nullptr)) {
          auto seen = visited_visible.find(*id);
          visible = seen != visited_visible.end() && seen->second;
        }
      }
    } else if (node.kind == "context-popover") {
      visible = false;
    }
    return visible;
  }

  FocusState pass(const NodeDescriptor& node, const Row& row, const FocusState* parent) {
    FocusState state;
    state.visible = own_visibility(node, row, parent);
    state.enabled = !(parent && !parent->enabled);
    bool own_enabled = as_bool(value(node, "enabled", row)) != false;
    if (node.kind == "dialog") {
      if (auto interactive = as_bool(value(node, "interactive", row))) own_enabled = *interactive;
    }
    state.enabled = state.enabled && own_enabled;
    if (node.kind == "when") {
      state.children = as_bool(value(node, "shown", row)) == true ? FocusState::Children::any
                                                                  : FocusState::Children::hide;
    } else if (node.kind == "match") {
      state.children = FocusState::Children::match;
      state.match = focus_string(value(node, "value", row));
    } else if (node.kind == "expander" && as_bool(value(node, "collapsible", row)) != false) {
      state.children = as_bool(value(node, "expanded", row)) == true ? FocusState::Children::any
                                                                     : FocusState::Children::hide;
    }
    state.toolbar = (parent && parent->toolbar) || node.kind == "toolbar";
    return state;
  }

  void collect(const std::vector<NodeDescriptor>& nodes, const Row& row,
               std::optional<std::pair<std::uint32_t, FocusState>> container) {
    std::unordered_map<std::uint32_t, FocusState> local;
    for (const auto& node : nodes) {
      if (chosen) return;
      const FocusState* parent = nullptr;
      if (node.parent) {
        if (auto found = local.find(*node.parent); found != local.end()) {
          parent = &found->second;
        } else if (container && container->first == *node.parent) {
          parent = &container->second;
        }
      }
      auto state = pass(node, row, parent);
      bool in_toolbar = parent && parent->toolbar;
      visited_visible[node.node] = state.visible;
      auto& stored = local.insert_or_assign(node.node, state).first->second;
      auto* kind = ui_nodes::spec(node.kind);
      if ((kind && kind->focusable) || (!row.held && pressed_control(node, row))) {
        FocusNode found{{node.node, row.key},
                        node.kind,
                        state.visible,
                        state.enabled,
                        as_bool(value(node, "autofocus", row)) == true,
                        in_toolbar};
        chosen = visible_only && found.visible && found.enabled && found.autofocus && !in_toolbar;
        (in_toolbar ? toolbar : main).push_back(std::move(found));
      }
      if (node.templates.empty()) continue;
      if (ui_nodes::list_like(node.kind)) {
        rows(node, row, stored);
      } else {
        collect(node.templates, row, std::pair{node.node, stored});
      }
    }
  }

  void rows(const NodeDescriptor& list, const Row& outer, const FocusState& state) {
    const json::Value* items = nullptr;
    const ListBinding* binding = nullptr;
    if (outer.row == nullptr) {
      for (std::size_t i = 0; i < view.inputs.size() && !binding; ++i) {
        for (const auto& candidate : view.inputs[i].lists) {
          if (candidate.node != list.node) continue;
          binding = &candidate;
          items = i < values.size() ? &values[i] : nullptr;
          break;
        }
      }
    } else if (auto* property = list.prop("items"); property && outer.fields) {
      if (auto* field = std::get_if<property::Field>(&property->value)) {
        auto described = std::ranges::find(*outer.fields, field->name, &FieldDescriptor::name);
        if (described != outer.fields->end() && described->list) {
          binding = described->list.get();
          items = outer.row->if_contains(field->name);
        }
      }
    }
    if (binding == nullptr || items == nullptr || !items->is_array()) return;
    if (visible_only && !state.visible) return;

    std::optional<std::string> only;
    if (restriction) {
      if (!restriction->key) return;
      if (in_row(list.templates, restriction->node)) {
        only = restriction->key;
      } else if (!node_descriptor(list.templates, restriction->node)) {
        return;
      }
    }
    for (const auto& element : items->as_array()) {
      if (chosen) return;
      auto* object = element.if_object();
      auto key = object ? row_key(element, binding->key) : std::nullopt;
      if (!key || (only && *key != *only)) continue;
      const auto* kind = ui_nodes::spec(list.kind);
      collect(list.templates,
              Row{object, std::string(*key), &binding->fields,
                  outer.held || (kind != nullptr && kind->focusable)},
              std::pair{list.node, state});
    }
  }
};

std::vector<FocusNode> instances(std::vector<FocusNode> nodes, const FocusTarget& target) {
  std::erase_if(nodes, [&](const FocusNode& node) { return !(node.target == target); });
  return nodes;
}

}  // namespace

namespace {

std::vector<FocusNode> walk_focus_nodes(const ViewDescriptor& view,
                                        const std::vector<json::Value>& values,
                                        std::optional<std::uint32_t> active_dialog,
                                        const FocusTarget* restriction, bool visible_only) {
  Walk walk{view, values, active_dialog, restriction, visible_only, false, {}, {}, {}};
  walk.collect(view.nodes, {}, std::nullopt);
  auto out = std::move(walk.main);
  std::ranges::move(walk.toolbar, std::back_inserter(out));
  return out;
}

}  // namespace

std::vector<FocusNode> live_focus_nodes(const ViewDescriptor& view,
                                        const std::vector<json::Value>& values,
                                        std::optional<std::uint32_t> active_dialog,
                                        const FocusTarget* restriction) {
  return walk_focus_nodes(view, values, active_dialog, restriction, false);
}

std::optional<std::uint32_t> containing_overlay(const std::vector<NodeDescriptor>& nodes,
                                                std::uint32_t id) {
  auto* node = node_descriptor(nodes, id);
  for (std::size_t steps = 0; node && node->parent && steps < 100'000; ++steps) {
    node = node_descriptor(nodes, *node->parent);
    if (node && (node->kind == "dialog" || node->kind == "popover")) return node->node;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> sync_focus_dialogs(const ViewDescriptor& view,
                                                const std::vector<json::Value>& values,
                                                FocusBook& book) {
  std::vector<std::uint32_t> open;
  for (const auto& node : view.nodes) {
    if (node.kind != "dialog") continue;
    auto* property = node.prop("open");
    if (property == nullptr || std::holds_alternative<property::Field>(property->value)) continue;
    auto value = property_value(view, *property, values);
    if (value && value->is_bool() && value->get_bool()) open.push_back(node.node);
  }
  std::erase_if(book.open_dialogs,
                [&](std::uint32_t id) { return std::ranges::find(open, id) == open.end(); });
  for (auto id : open) {
    if (std::ranges::find(book.open_dialogs, id) == book.open_dialogs.end()) {
      book.open_dialogs.push_back(id);
    }
  }
  if (book.open_dialogs.empty()) return std::nullopt;
  return book.open_dialogs.front();
}

namespace {

// The level above an overlay: the overlay around its anchor, else the one around itself.
std::optional<std::uint32_t> level_above(const ViewDescriptor& view,
                                         const std::vector<json::Value>& values,
                                         std::uint32_t overlay) {
  auto* node = node_descriptor(view.nodes, overlay);
  if (node == nullptr) return std::nullopt;
  if (auto* anchor = node->prop("anchor");
      anchor && !std::holds_alternative<property::Field>(anchor->value)) {
    auto value = property_value(view, *anchor, values);
    if (auto id = as_node_id(value ? &*value : nullptr)) {
      if (auto around = containing_overlay(view.nodes, *id)) return around;
    }
  }
  return containing_overlay(view.nodes, overlay);
}

// Whether the focus can stay on an instance. A control of the window's content that goes disabled
// under the focus is gone as one that goes hidden is, and the focus moves on by the same rule; in
// an open dialog or popover the host keeps the keyboard inside the surface itself.
bool holds_focus(const ViewDescriptor& view, const FocusNode& node) {
  return node.visible && (node.enabled || containing_overlay(view.nodes, node.target.node));
}

std::optional<json::Object> restore_focus(const ViewDescriptor& view,
                                          const std::vector<json::Value>& sent, FocusBook& book,
                                          std::optional<std::uint32_t> active) {
  auto current = containing_overlay(view.nodes, book.focused->node);
  std::set<std::uint32_t> seen;
  while (current) {
    if (!seen.insert(*current).second) break;
    auto next = level_above(view, sent, *current);
    if (auto remembered = book.per_overlay.find(next); remembered != book.per_overlay.end()) {
      auto target = remembered->second;
      for (const auto& found : instances(live_focus_nodes(view, sent, active, &target), target)) {
        if (!found.visible || !found.enabled) continue;
        book.stage = FocusStage::settled;
        return found.target.operation();
      }
    }
    current = next;
  }
  book.focused.reset();
  book.stage = FocusStage::lost;
  return std::nullopt;
}

}  // namespace

bool holds_back_request(const ViewDescriptor& view, const std::vector<json::Value>& sent,
                        FocusBook& book) {
  if (book.held_at && *book.held_at != book.person_moves) {
    book.pending.reset();
    book.held_at.reset();
    return false;
  }
  auto node = book.pending ? as_node_id(book.pending->if_contains("node")) : std::nullopt;
  // A dialog or popover places the keyboard inside itself as it opens.
  if (!node || containing_overlay(view.nodes, *node)) {
    book.held_at.reset();
    return false;
  }
  auto* key = book.pending->if_contains("key");
  const FocusTarget target{*node, key && key->is_string()
                                      ? std::optional<std::string>(key->get_string())
                                      : std::nullopt};
  // A control the walk does not know, or a row still to come, is the host's to find.
  const auto found = instances(live_focus_nodes(view, sent, std::nullopt, &target), target);
  if (found.empty() ||
      std::ranges::any_of(found, [&](const FocusNode& at) { return holds_focus(view, at); })) {
    book.held_at.reset();
    return false;
  }
  if (!book.held_at) book.held_at = book.person_moves;
  return true;
}

std::optional<json::Object> decide_focus(const ViewDescriptor& view,
                                         const std::vector<json::Value>& sent, FocusBook& book) {
  if (book.pending) {
    auto request = std::move(*book.pending);
    book.pending.reset();
    book.asked_for.reset();
    if (auto node = as_node_id(request.if_contains("node"))) {
      auto* key = request.if_contains("key");
      const FocusTarget target{*node, key && key->is_string()
                                          ? std::optional<std::string>(key->get_string())
                                          : std::nullopt};
      // A control that the walk does not count as holding the keyboard (a menu's button) is not
      // taken for where the focus is, as a report of it would not be: the next batch would find
      // it gone and move the focus away. Where the focus is then is the host's to report. A list
      // row asked for by its key is taken as it is: its row may come in a later step of the list.
      if (!target.key &&
          instances(live_focus_nodes(view, sent, std::nullopt, &target), target).empty()) {
        book.focused.reset();
      } else {
        book.focused = target;
        book.asked_for = target;
      }
    }
    book.stage = FocusStage::settled;
    return request;
  }
  auto active = sync_focus_dialogs(view, sent, book);
  if (book.focused) {
    auto target = *book.focused;
    auto found = instances(live_focus_nodes(view, sent, active, &target), target);
    bool valid =
        std::ranges::any_of(found, [&](const FocusNode& node) { return holds_focus(view, node); });
    if (!valid) {
      if (auto restored = restore_focus(view, sent, book, active)) return restored;
    }
  }
  if (book.stage == FocusStage::settled) return std::nullopt;
  // Only a visible node is chosen, so the rows of a hidden list (thousands, in a long one) need
  // no walk, nor do the rows of a shown list once an autofocus node has come before them.
  auto nodes = walk_focus_nodes(view, sent, active, nullptr, true);
  // A pressed row holds the keyboard once it has it, but a window never starts on one.
  auto usable = [](const FocusNode& node) {
    const auto* kind = ui_nodes::spec(node.kind);
    return node.visible && node.enabled && !node.in_toolbar && kind && kind->focusable;
  };
  auto chosen = std::ranges::find_if(
      nodes, [&](const FocusNode& node) { return usable(node) && node.autofocus; });
  if (chosen == nodes.end()) chosen = std::ranges::find_if(nodes, usable);
  if (chosen == nodes.end()) return std::nullopt;
  auto op = chosen->target.operation();
  if (book.stage == FocusStage::lost) op["reveal"] = false;
  book.stage = FocusStage::settled;
  return op;
}

bool outdated_report(const ViewDescriptor& view, const std::vector<json::Value>& sent,
                     FocusBook& book, const FocusTarget& target, std::uint64_t answered) {
  if (book.asked_in <= answered) return false;
  if (target == book.asked_for) {
    book.asked_in = 0;
    return false;
  }
  const auto found = instances(live_focus_nodes(view, sent, std::nullopt, &target), target);
  return !std::ranges::any_of(found,
                              [&](const FocusNode& node) { return holds_focus(view, node); });
}

bool record_focus(const ViewDescriptor& view, const std::vector<json::Value>& sent, FocusBook& book,
                  const FocusTarget& target) {
  // The walk restricted to the target finds the same instances of it without visiting every row
  // of every list.
  if (instances(live_focus_nodes(view, sent, std::nullopt, &target), target).empty()) return false;
  book.per_overlay.insert_or_assign(containing_overlay(view.nodes, target.node), target);
  book.focused = target;
  book.stage = FocusStage::settled;
  // The report crossed a batch that hides or disables its node: the toolkit is about to move the
  // focus on its own, to whatever widget it picks, and its report of that would look settled. Focus
  // is placed now instead, as it would have been had the report come first.
  if (!book.pending) {
    auto active = sync_focus_dialogs(view, sent, book);
    auto found = instances(live_focus_nodes(view, sent, active, &target), target);
    if (!std::ranges::any_of(found, [&](const FocusNode& node) { return holds_focus(view, node); }))
      book.pending = decide_focus(view, sent, book);
  }
  return true;
}

void append_focus_op(WindowState& window, json::Array& ops) {
  for (auto* queue : {&window.queued_first, &window.queued_second}) {
    for (auto& op : *queue) ops.push_back(std::move(op));
    queue->clear();
  }
  std::optional<json::Object> op;
  bool asked = false;
  {
    LentSent sent(window);
    auto& book = window.focus;
    if (holds_back_request(*window.view, window.sent, book)) {
      // While the control asked for is on its way, the focus is not put anywhere else: the keys
      // typed after the one that asked for it wait for that control, and a focus placed on the
      // window's first control meanwhile would take them there.
      window.focus_coming = true;
      return;
    }
    window.focus_coming = false;
    asked = book.pending.has_value();
    op = decide_focus(*window.view, window.sent, book);
  }
  // The operation goes out in the batch that is numbered next.
  if (asked) window.focus.asked_in = window.next_batch;
  if (op) ops.push_back(std::move(*op));
}

}  // namespace ravu::ui
