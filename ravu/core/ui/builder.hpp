#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"

// The one way a window's tree is written: in C++, as nested node functions, built once at
// start-up by `build_view`, which numbers the nodes, resolves names and rejects unknown ones.
//
//   Node sign_in_gate() {
//     return column(gap("section"), centered(),
//                   app_icon(),
//                   text("zarno").id("wordmark").style("display"),
//                   banner(input::gate_error).id("gate-error"),
//                   button("Sign in").id("sign-in-desk").on_press(Action::sign_in));
//   }
//
// Input slots (the application's constants of type InputSlot), action indices (values of the
// application's action enumeration), node names and choice order are what bind window code to
// the tree; node ids are the builder's business. Building is single-threaded; the descriptor it
// gives is immutable.
namespace ravu::ui {

// An input of the view by its position in the list given to `build_view`.
using InputSlot = property::Input;

// One property of a node.
struct Prop {
  std::string name;
  PropertyValue value;
};

// What an action's event carries.
namespace payload {
inline const ActionPayload none{ActionPayload::Kind::none, {}};
inline const ActionPayload text{ActionPayload::Kind::string, {}};
inline const ActionPayload flag{ActionPayload::Kind::boolean, {}};
inline const ActionPayload number{ActionPayload::Kind::number, {}};
inline const ActionPayload keys{ActionPayload::Kind::keys, {}};
// A string naming a case of the view's choice set `set`.
inline ActionPayload choice(std::string set) {
  return {ActionPayload::Kind::choice, std::move(set)};
}
}  // namespace payload

// A row member of a list, and the nested list it may hold.
struct RowField {
  std::string name;
};

// A constant or bound property value, from what a region writes. A whole number is a U32
// constant, or an F64 one when it is negative.
PropertyValue value_of(bool flag);
PropertyValue value_of(std::uint32_t number);
PropertyValue value_of(int number);
PropertyValue value_of(double number);
PropertyValue value_of(std::string_view text);
PropertyValue value_of(const char* text);
PropertyValue value_of(std::string text);
PropertyValue value_of(Icon icon);
PropertyValue value_of(InputSlot input);
PropertyValue value_of(RowField member);
PropertyValue value_of(PropertyValue value);

// A node of a tree being written. A plain value; its member functions return it for chaining.
class Node {
 public:
  explicit Node(std::string kind);

  // The node's stable name, sent to the host; unique in the view.
  Node id(std::string name) &&;
  // The typography or surface role of the node ("display", "caption").
  Node style(std::string role) &&;
  // A property with any value that `value_of` takes, or a Prop made by a property function.
  template <class Value>
  Node prop(std::string name, Value&& value) && {
    return std::move(*this).prop(Prop{std::move(name), value_of(std::forward<Value>(value))});
  }
  Node prop(Prop property) &&;
  // Presents the cases of the view's choice set `set`.
  Node choices(std::string set) &&;
  // Asks for keyboard focus on this node when its window opens.
  Node autofocus() &&;

  // Shows the rows of a list input, each keyed by its member `key`; `fields` are the members sent
  // to the host. For a list-like node ("list", "table", "repeat") only.
  Node rows(InputSlot input, std::string key, std::vector<std::string> fields) &&;
  // Shows the rows held in a member of the enclosing list's row (a list within a list row).
  Node rows(RowField member, std::string key, std::vector<std::string> fields) &&;

  // Runs action `action` on the node's event `event`, which carries `payload` (or, with a
  // constant, hands the constant to the action instead).
  template <class Action>
    requires std::is_enum_v<Action>
  Node on(std::string event, Action action, ActionPayload carried = payload::none,
          std::optional<std::string> constant = std::nullopt) && {
    return std::move(*this).on_index(std::move(event), std::to_underlying(action),
                                     std::move(carried), std::move(constant));
  }
  template <class Action>
    requires std::is_enum_v<Action>
  Node on_press(Action action) && {
    return std::move(*this).on("press", action);
  }
  template <class Action>
    requires std::is_enum_v<Action>
  Node on_press(Action action, std::string constant) && {
    return std::move(*this).on("press", action, payload::text, std::move(constant));
  }

  // Adds a child; for a list-like node, a node of its row template.
  void add(Node child);
  // Sets the kind's main property (the text of a "text", the label of a "button") to a value.
  void add(PropertyValue main);
  void add(Prop property) { props_.push_back(std::move(property)); }

 private:
  friend class TreeBuilder;

  struct Handler {
    std::string event;
    std::uint32_t index;
    ActionPayload payload;
    std::optional<std::string> constant;
  };
  struct Rows {
    std::variant<InputSlot, RowField> source;
    std::string key;
    std::vector<std::string> fields;
  };

  Node on_index(std::string event, std::uint32_t index, ActionPayload carried,
                std::optional<std::string> constant) &&;

  std::string kind_;
  std::optional<std::string> id_;
  std::vector<Prop> props_;
  std::vector<Node> children_;
  std::vector<Handler> handlers_;
  std::optional<std::string> choices_;
  std::optional<Rows> rows_;
  std::vector<std::string> faults_;
};

// A property with any value `value_of` takes.
template <class Value>
Prop prop(std::string name, Value&& value) {
  return {std::move(name), value_of(std::forward<Value>(value))};
}

// Inside a row template: the row's member `name`.
inline RowField field(std::string name) { return {std::move(name)}; }

// The gap between children, by the name of a "gap." metric of the design ("section", "row").
Prop gap(std::string metric);
// Centres the children along both axes.
Prop centered();
// Entries of a menu or picker from the rows of a list input.
Prop entries(std::string name, InputSlot input, std::string key, std::string label,
             std::optional<std::string> group = std::nullopt,
             std::optional<std::string> checked = std::nullopt);
// A constant chosen by the window's size class, as {class, value} cases and a fallback.
Prop by_class(std::string name, std::vector<property::ClassCase> cases, StaticValue fallback);

// The node function of one kind: `column(children and properties...)`.
struct Kind {
  std::string_view name;

  template <class... Parts>
  Node operator()(Parts&&... parts) const {
    Node node{std::string(name)};
    (add_part(node, std::forward<Parts>(parts)), ...);
    return node;
  }

 private:
  static void add_part(Node& node, Node child) { node.add(std::move(child)); }
  static void add_part(Node& node, std::vector<Node> children) {
    for (auto& child : children) node.add(std::move(child));
  }
  static void add_part(Node& node, Prop property) { node.add(std::move(property)); }
  template <class Value>
  static void add_part(Node& node, Value&& value) {
    node.add(value_of(std::forward<Value>(value)));
  }
};

// The node functions, one per kind of the node-kind table.
namespace nodes {
inline constexpr Kind window{"window"}, column{"column"}, row{"row"}, text{"text"},
    rich_text{"rich-text"}, code_view{"code-view"}, icon{"icon"}, app_icon{"app-icon"},
    button{"button"}, emoji_chooser{"emoji-chooser"}, search_field{"search-field"},
    segmented{"segmented"}, list{"list"}, item{"item"}, table{"table"}, col{"col"}, menu{"menu"},
    banner{"banner"}, toast{"toast"}, spinner{"spinner"}, dialog{"dialog"},
    text_field{"text-field"}, toolbar{"toolbar"}, start{"start"}, center{"center"}, end{"end"},
    bottom{"bottom"}, when{"when"}, match{"match"}, case_{"case"}, scroll{"scroll"}, feed{"feed"},
    repeat{"repeat"}, split{"split"}, pane{"pane"}, header{"header"}, footer{"footer"},
    heading{"heading"}, swap{"swap"}, corner{"corner"}, overlay{"overlay"}, popover{"popover"},
    context_popover{"context-popover"}, status{"status"}, expander{"expander"},
    dropdown{"dropdown"}, combobox{"combobox"}, token_field{"token-field"},
    date_field{"date-field"}, switch_{"switch"}, checkbox{"checkbox"}, radio_group{"radio-group"},
    progress{"progress"}, slider{"slider"}, meter{"meter"}, chart{"chart"}, timeline{"timeline"},
    tree{"tree"}, status_dot{"status-dot"}, avatar_stack{"avatar-stack"}, avatar{"avatar"},
    badge{"badge"}, image{"image"}, web{"web"}, native{"native"}, shortcut{"shortcut"},
    submenu{"submenu"}, swipe{"swipe"};
}  // namespace nodes

// One input of a view: its name and its value when a window opens.
struct InputSpec {
  std::string name;
  platform::json::Value initial;
};

// Builds the descriptor of a view whose tree is `root` (a "window" node). Fails with the first
// fault found: an unknown kind or metric, a name given twice, a slot beyond `inputs`, a choice
// set or row member that does not exist, or an overlay that is not a child of the window.
platform::Result<ViewDescriptor> build_view(std::string name, Node root,
                                            std::vector<InputSpec> inputs,
                                            std::vector<ChoiceSet> choices = {});

}  // namespace ravu::ui
