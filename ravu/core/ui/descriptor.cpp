/*
 * Answers questions about a finished descriptor by walking its nodes depth first. Nodes outside
 * lists stand flat in the vector, while a list's row template is nested in `templates`, so most
 * searches recurse there. The results point into the given nodes and hold only while those are
 * unchanged.
 */
#include "ravu/core/ui/descriptor.hpp"

#include "ravu/core/ui/kinds.hpp"

namespace ravu::ui {

using ui_nodes::list_like;

const PropertyDescriptor* NodeDescriptor::prop(std::string_view name) const {
  for (const auto& property : props) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

const NodeDescriptor* node_descriptor(const std::vector<NodeDescriptor>& nodes, std::uint32_t id) {
  for (const auto& node : nodes) {
    if (node.node == id) return &node;
    if (auto* found = node_descriptor(node.templates, id)) return found;
  }
  return nullptr;
}

const NodeDescriptor* node_named(const std::vector<NodeDescriptor>& nodes, std::string_view name) {
  for (const auto& node : nodes) {
    // A node without a name has an empty optional, which equals no text, not even an empty one.
    if (node.id == name) return &node;
    if (auto* found = node_named(node.templates, name)) return found;
  }
  return nullptr;
}

bool varies_by_class(const NodeDescriptor& node) {
  for (const auto& property : node.props) {
    if (std::holds_alternative<property::ByClass>(property.value)) return true;
  }
  for (const auto& child : node.templates) {
    if (varies_by_class(child)) return true;
  }
  return false;
}

namespace {

bool in_nested_list_walk(const std::vector<NodeDescriptor>& nodes, std::uint32_t id,
                         bool in_template) {
  for (const auto& node : nodes) {
    // The list must itself stand in a template and hold the node below it. An outermost list
    // doesn't count, nor does a nested list asked about its own number.
    if (list_like(node.kind) && in_template && node_descriptor(node.templates, id)) return true;
    if (in_nested_list_walk(node.templates, id, true)) return true;
  }
  return false;
}

}  // namespace

bool in_nested_list(const std::vector<NodeDescriptor>& nodes, std::uint32_t id) {
  return in_nested_list_walk(nodes, id, false);
}

// Gives the member bound by the first list that holds the node beneath it. When handed a row
// template, that is the member leading to the node's rows; a list bound to an input gives nothing.
std::optional<std::string> nested_list_field(const std::vector<NodeDescriptor>& nodes,
                                             std::uint32_t id) {
  for (const auto& node : nodes) {
    if (list_like(node.kind)) {
      if (!node_descriptor(node.templates, id)) continue;
      auto* items = node.prop("items");
      if (items == nullptr) return std::nullopt;
      if (auto* field = std::get_if<property::Field>(&items->value)) return field->name;
      return std::nullopt;
    }
    if (auto found = nested_list_field(node.templates, id)) return found;
  }
  return std::nullopt;
}

bool in_row(const std::vector<NodeDescriptor>& nodes, std::uint32_t id) {
  for (const auto& node : nodes) {
    if (node.node == id) return true;
    // Stops at lists: a list in the row belongs to the row, but its template nodes belong to rows
    // of its own.
    if (!list_like(node.kind) && in_row(node.templates, id)) return true;
  }
  return false;
}

// Appends to `out` without clearing it. Lists bound to other members are skipped whole, so deeper
// lists aren't searched.
void collect_nested_templates(const std::vector<NodeDescriptor>& nodes, std::string_view field,
                              std::vector<const std::vector<NodeDescriptor>*>& out) {
  for (const auto& node : nodes) {
    if (list_like(node.kind)) {
      auto* items = node.prop("items");
      auto* bound = items ? std::get_if<property::Field>(&items->value) : nullptr;
      if (bound && bound->name == field) out.push_back(&node.templates);
      continue;
    }
    collect_nested_templates(node.templates, field, out);
  }
}

const std::vector<NodeDescriptor>& templates_of(const std::vector<NodeDescriptor>& nodes,
                                                std::uint32_t id) {
  // Static, so the reference returned for an unknown number stays valid.
  static const std::vector<NodeDescriptor> none;
  auto* node = node_descriptor(nodes, id);
  return node ? node->templates : none;
}

}  // namespace ravu::ui
