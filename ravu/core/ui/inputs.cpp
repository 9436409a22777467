/*
 * Works out which node properties must be sent again after inputs changed, and traces values the
 * host edits back to the inputs they are bound to. push_changed_ops walks the node tree, asks
 * depends_on_dirty about each property and takes the new value from property_value. echo_input and
 * shows_input go the other way, from an edited node or list row to its input. Nothing is kept
 * between calls.
 */
#include "ravu/core/ui/inputs.hpp"

#include "ravu/core/ui/kinds.hpp"
#include "ravu/core/ui/tree.hpp"

namespace ravu::ui {

namespace json = platform::json;

namespace {

// An index past the end of the flags counts as unchanged, so a short vector is accepted.
bool is_dirty(const std::vector<bool>& dirty, std::size_t index) {
  return index < dirty.size() && dirty[index];
}

bool depends_on_dirty(const PropertyValue& value, const std::vector<bool>& dirty) {
  if (auto* input = std::get_if<property::Input>(&value)) return is_dirty(dirty, input->index);
  if (auto* entries = std::get_if<property::Entries>(&value)) {
    return is_dirty(dirty, entries->input);
  }
  // The document has two possible sources, its html and its optional remote setting, and a change
  // of either one renews the whole property.
  if (auto* document = std::get_if<property::HtmlDocument>(&value)) {
    auto* html = std::get_if<property::Input>(&document->html);
    if (html && is_dirty(dirty, html->index)) return true;
    if (document->remote) {
      auto* remote = std::get_if<property::Input>(&*document->remote);
      if (remote && is_dirty(dirty, remote->index)) return true;
    }
  }
  return false;
}

}  // namespace

void push_changed_ops(const ViewDescriptor& view, const std::vector<NodeDescriptor>& nodes,
                      const std::vector<json::Value>& values, const std::vector<bool>& dirty,
                      const EchoTable& echoes, json::Array& ops) {
  for (const auto& node : nodes) {
    json::Object props;
    for (const auto& property : node.props) {
      if (!depends_on_dirty(property.value, dirty)) continue;
      if (auto value = property_value(view, property, values)) {
        props[property.name] = std::move(*value);
      }
    }
    if (!props.empty()) {
      auto echo = ui_nodes::echo(node.kind);
      // Asked before props is moved into the set below.
      bool echoed = echo && props.contains(echo->property);
      json::Object set;
      set["op"] = "set";
      set["node"] = node.node;
      set["props"] = std::move(props);
      if (echoed) {
        // Both optionals are empty because the edit belongs to the node itself, not to a row;
        // without a recorded edit the number is 0.
        auto found = echoes.find({node.node, std::nullopt, std::nullopt});
        set["seq"] = found == echoes.end() ? 0 : found->second.taken;
      }
      ops.push_back(std::move(set));
    }
    push_changed_ops(view, node.templates, values, dirty, echoes, ops);
  }
}

std::optional<std::size_t> echo_input(const std::vector<NodeDescriptor>& nodes, std::uint32_t id) {
  auto* node = node_descriptor(nodes, id);
  if (node == nullptr) return std::nullopt;
  auto echo = ui_nodes::echo(node->kind);
  if (!echo) return std::nullopt;
  for (const auto& property : node->props) {
    if (property.name != echo->property) continue;
    if (auto* input = std::get_if<property::Input>(&property.value)) return input->index;
  }
  return std::nullopt;
}

bool shows_input(const ViewDescriptor& view, const EchoKey& key, std::size_t index) {
  const auto& [node, row, item] = key;
  // echo_input may answer none, which compares unequal to any index.
  if (!row) return echo_input(view.nodes, node) == index;
  return std::ranges::any_of(view.inputs[index].lists, [&](const ListBinding& binding) {
    return node_descriptor(templates_of(view.nodes, binding.node), node) != nullptr;
  });
}

std::optional<std::size_t> pushed_pane_input(const std::vector<NodeDescriptor>& nodes,
                                             std::uint32_t id) {
  for (const auto& node : nodes) {
    // Indexes count from 0, so 1 is the second pane.
    if (node.parent != id || node.kind != "pane" || node.index != 1) continue;
    auto* shown = node.prop("shown");
    auto* input = shown ? std::get_if<property::Input>(&shown->value) : nullptr;
    if (input) return input->index;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ravu::ui
