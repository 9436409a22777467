#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/view_error.hpp"

// The static description of a native view: its node tree, its inputs, its actions and its
// choice sets. A descriptor is built once at start-up (see builder.hpp) and never changes
// afterwards, so any thread may read it; every query here is pure.
namespace ravu::ui {

// A glyph of the application's icon font, with the desktop theme's symbolic icon beside it.
struct Icon {
  std::string name;
  std::string platform;
  std::uint32_t codepoint = 0;
  friend bool operator==(const Icon&, const Icon&) = default;
};

// A constant property value: Bool, U32, F64, Str, Strs or Icon, in that order.
using StaticValue =
    std::variant<bool, std::uint32_t, double, std::string, std::vector<std::string>, Icon>;

// Where a property takes its value from.
namespace property {

// A constant.
struct Static {
  StaticValue value;
};
// The current value of a view input, by its position in the view's inputs.
struct Input {
  std::size_t index = 0;
};
// Inside a row template: the named member of the row the instance shows.
struct Field {
  std::string name;
};
// Menu or picker entries made from the rows of a list input; the strings name row members.
struct Entries {
  std::size_t input = 0;
  std::optional<std::string> group;
  std::optional<std::string> checked;
  std::string key;
  std::string label;
};
// As Entries, from the array held in the row member `field`.
struct RowEntries {
  std::string field;
  std::optional<std::string> group;
  std::optional<std::string> checked;
  std::string key;
  std::string label;
};
// Where an HTML document takes a value from: a row member or a view input.
using DocumentSource = std::variant<Field, Input>;
// An HTML document for a "web" node: its body, and the flag that allows remote images.
struct HtmlDocument {
  DocumentSource html;
  std::optional<DocumentSource> remote;
};
// A constant chosen by the window's size class.
struct ClassCase {
  std::string size_class;
  StaticValue value;
};
struct ByClass {
  std::vector<ClassCase> cases;
  StaticValue fallback;
};

}  // namespace property

using PropertyValue =
    std::variant<property::Static, property::Input, property::Field, property::Entries,
                 property::RowEntries, property::HtmlDocument, property::ByClass>;

// One property of a node, by the name the host knows it under.
struct PropertyDescriptor {
  std::string name;
  PropertyValue value;
};

// One node. Top-level nodes are stored flat in pre-order; the row template of a list-like node
// ("list", "table", "repeat") is stored nested in `templates`, each template node holding its
// own children there.
struct NodeDescriptor {
  std::uint32_t node = 0;
  std::optional<std::uint32_t> parent;
  std::uint32_t index = 0;
  std::string kind;
  std::optional<std::string> id;
  std::vector<PropertyDescriptor> props;
  std::vector<NodeDescriptor> templates;
  std::optional<std::string> choices;

  // The first property of this name, or null.
  const PropertyDescriptor* prop(std::string_view name) const;
};

struct ListBinding;

// A row member sent to the host; `list` is set when the member holds the rows of a nested list.
struct FieldDescriptor {
  std::string name;
  std::shared_ptr<const ListBinding> list;
};

// How the rows of a list input reach one list-like node: the member holding each row's string
// key, the members sent to the host, and the node (0 in a nested binding).
struct ListBinding {
  std::string key;
  std::vector<FieldDescriptor> fields;
  std::uint32_t node = 0;
};

// A value the application sets at run time. An input with list bindings holds rows.
struct InputDescriptor {
  std::string name;
  platform::json::Value initial;
  std::vector<ListBinding> lists;
};

// What an action's event must carry.
struct ActionPayload {
  enum class Kind { none, string, boolean, number, keys, choice };
  Kind kind = Kind::none;
  std::string choice_set;  // for Kind::choice
};

// A native event of a node that runs handler `index` of the view's action interface.
struct ActionDescriptor {
  std::uint32_t node = 0;
  std::string event;
  ActionPayload payload;
  bool keyed = false;
  std::optional<std::string> constant;
  std::uint32_t index = 0;
};

struct ChoiceCase {
  std::string value;
  std::string label;
  std::optional<Icon> icon;
  std::optional<std::string> tone;
  std::optional<std::string> group;
};

// A named set of choices that nodes present and Choice payloads name.
struct ChoiceSet {
  std::string name;
  std::vector<ChoiceCase> cases;
};

struct ViewDescriptor {
  std::string name;
  std::vector<NodeDescriptor> nodes;
  std::vector<InputDescriptor> inputs;
  std::vector<ActionDescriptor> actions;
  std::vector<ChoiceSet> choices;
};

// The node with that id among `nodes` and below them, depth first, each node before its
// templates; null when absent.
const NodeDescriptor* node_descriptor(const std::vector<NodeDescriptor>& nodes, std::uint32_t id);

// The node whose name (`id`) is `name`, anywhere in the tree; null when absent. Window code
// addresses nodes by name, since ids are the builder's business.
const NodeDescriptor* node_named(const std::vector<NodeDescriptor>& nodes, std::string_view name);

// Whether the node or a template node below it has a ByClass property.
bool varies_by_class(const NodeDescriptor& node);

// Whether the node lies in the row template of a list that itself lies in a row template.
bool in_nested_list(const std::vector<NodeDescriptor>& nodes, std::uint32_t id);

// Given a row template: the row member that holds the rows of the nested list containing the
// node (the Field of that list's "items"), or none.
std::optional<std::string> nested_list_field(const std::vector<NodeDescriptor>& nodes,
                                             std::uint32_t id);

// Given a row template: whether the node belongs to that row itself rather than to a nested list.
bool in_row(const std::vector<NodeDescriptor>& nodes, std::uint32_t id);

// Appends the templates of every list-like node whose "items" is the row member `field`,
// searching through nodes that are not list-like.
void collect_nested_templates(const std::vector<NodeDescriptor>& nodes, std::string_view field,
                              std::vector<const std::vector<NodeDescriptor>*>& out);

// The templates of the node with that id, or an empty list when absent.
const std::vector<NodeDescriptor>& templates_of(const std::vector<NodeDescriptor>& nodes,
                                                std::uint32_t id);

// Checks a view's nodes (templates included) before a window of it opens: every "native" node's
// kind must be registered, and some controls exist only on some platforms.
std::expected<void, ViewError> validate_native_kinds(const std::vector<NodeDescriptor>& nodes,
                                                     std::string_view platform);

}  // namespace ravu::ui
