/*
 * Builds the widgets' node trees for single rows out of template definitions and keeps them in
 * step with the row's JSON item. A prop written as a field reference is resolved against the item,
 * and instance children mirror the definition's `definitions` by position, so updates walk both
 * lists in parallel. Values that controls echo back run the other way, from node to item. A
 * per-row object of sequences, keyed by node id, decides whether the control or an incoming change
 * is newer.
 */
#include "ravu/native/linux/nodes/rows.hpp"

#include <format>

#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

namespace ravu::native::nodes {
namespace {

// The item field a prop value stands for, when it is a field reference.
std::optional<std::string_view> field_reference(const json::Value& value) {
  // Only an object with the single member "field" holding a string is a reference, as {"field":
  // "title"}; anything else is a literal. The returned view points into `value`.
  const auto* fields = value.if_object();
  if (fields == nullptr || fields->size() != 1) return std::nullopt;
  const auto& only = *fields->begin();
  if (only.key() != "field" || !only.value().is_string()) return std::nullopt;
  return std::string_view(only.value().get_string());
}

json::Value item_field(const json::Object* item, std::string_view field) {
  if (item == nullptr) return nullptr;
  const auto* value = member(*item, field);
  return value == nullptr ? json::Value(nullptr) : *value;
}

// The item field that the node's (or its definition's) props bind its echoed prop to.
std::optional<std::string_view> echo_field(const Node& node) {
  // An instance's own props are already resolved, so the binding can only be read from its
  // definition. A definition has no `definition` and is read directly.
  auto prop = node.kind->echo_prop();
  if (prop.empty()) return std::nullopt;
  const auto& props = node.definition != nullptr ? node.definition->props : node.props;
  const auto* bound = member(props, prop);
  return bound == nullptr ? std::nullopt : field_reference(*bound);
}

// Compares without building new props. Both objects are walked in step, and the size check keeps
// `at` within `current`.
bool props_match(const json::Object& current, const json::Object& definition,
                 const json::Object* item) {
  if (current.size() != definition.size()) return false;
  auto at = current.begin();
  for (const auto& field : definition) {
    if (at->key() != field.key()) return false;
    if (auto reference = field_reference(field.value())) {
      const auto* wanted = item == nullptr ? nullptr : member(*item, *reference);
      // A field missing from the item matches a null prop, since `props_for_row` stores null for
      // it.
      if (wanted == nullptr ? !at->value().is_null() : !same(*wanted, at->value())) return false;
    } else if (!same(field.value(), at->value())) {
      return false;
    }
    ++at;
  }
  return true;
}

bool member_changed(const json::Object& before, const json::Object& after, std::string_view name) {
  const auto* a = member(before, name);
  const auto* b = member(after, name);
  if (a == nullptr || b == nullptr) return (a == nullptr) != (b == nullptr);
  return !same(*a, *b);
}

std::string id_key(const Node& node) { return std::format("{}", node.id); }

std::uint64_t sequence_in(const json::Object& sequences, std::string_view key) {
  return as_whole(member(sequences, key)).value_or(0);
}

// Searches depth first and takes the first match. Definitions below a kind with row operations are
// skipped, as `instantiate` does not make them part of this row.
const Node* echo_definition(Nodes definitions, std::string_view field) {
  for (const auto& definition : definitions) {
    if (auto bound = echo_field(*definition); bound && *bound == field) return definition.get();
    if (definition->kind->rows == nullptr) {
      if (const auto* found = echo_definition(definition->definitions, field)) return found;
    }
  }
  return nullptr;
}

void rebuild_box_ids(Node& node) {
  auto id = accessible_id(node);
  std::optional<std::string_view> shown;
  if (id) shown = *id;
  for (auto* widget : {node.outer.get(), node.inner.get(), node.container.get()}) {
    if (is_accessible_box(widget)) set_box_id(widget, shown);
  }
}

}  // namespace

// With the item {"title": "Milk"}, {"text": {"field": "title"}, "grow": true} becomes {"text":
// "Milk", "grow": true}.
json::Object props_for_row(const json::Object& definition_props, const json::Object* item) {
  json::Object props;
  for (const auto& field : definition_props) {
    if (auto reference = field_reference(field.value())) {
      props.emplace(field.key(), item_field(item, *reference));
    } else {
      props.emplace(field.key(), field.value());
    }
  }
  return props;
}

// The instance keeps a plain pointer to its definition, which must therefore outlive it.
std::shared_ptr<Node> instantiate(Node& definition, const json::Object* item, std::string_view key,
                                  Node* owner, Node* parent) {
  auto node = std::make_shared<Node>();
  node->window = definition.window;
  node->kind = definition.kind;
  node->id = definition.id;
  node->index = definition.index;
  node->kind_name = definition.kind_name;
  node->static_id = definition.static_id;
  node->row_key = std::string(key);
  node->props = props_for_row(definition.props, item);
  node->choices = definition.choices;
  node->events = definition.events;
  node->instance_owner = owner;
  node->definition = &definition;
  node->parent = parent;
  if (definition.kind->rows == nullptr) {
    for (auto& child : definition.definitions) {
      auto made = instantiate(*child, item, key, owner, node.get());
      if (!made) return nullptr;
      node->children.push_back(std::move(made));
    }
  }
  // Children are made while their parent is still unmounted, so nested calls return here and only
  // the outermost call can reach `mount`.
  if (parent != nullptr &&
      (!parent->mounted || !shows(*parent, *node) || kinds::hidden_below(*node))) {
    return node;
  }
  if (!mount(*node)) return nullptr;
  return node;
}

bool update_instance(Nodes instances, Nodes definitions, const json::Object* item, bool compare) {
  for (std::size_t i = 0; i < instances.size() && i < definitions.size(); ++i) {
    auto& instance = *instances[i];
    auto& definition = *definitions[i];
    if (!compare) {
      instance.props = props_for_row(definition.props, item);
      refresh(instance);
    } else if (props_match(instance.props, definition.props, item)) {
      // Matching props are not enough to skip the refresh unless the kind's widgets depend on
      // props alone.
      if (!instance.kind->props_only) refresh(instance);
    } else {
      auto props = props_for_row(definition.props, item);
      // Compared before the old props are replaced; a change of either also refreshes the node's
      // layout owner.
      bool relayout = member_changed(instance.props, props, "grow") ||
                      member_changed(instance.props, props, "width");
      instance.props = std::move(props);
      refresh(instance);
      if (relayout) {
        if (auto* owner = layout_owner(instance)) refresh(*owner);
      }
    }
    if (!update_instance(instance.children, definition.definitions, item, compare)) return false;
    if (!mount_children(instance)) return false;
  }
  return true;
}

// With the row at 4 and the node at 6, the node's value goes into the item and the row moves to 6.
// With the row at 6 and the node at 4, the node just takes 6.
bool sync_row_echoes(Nodes instances, json::Object& item, json::Object& sequences) {
  bool wrote = false;
  for (const auto& instance : instances) {
    auto& node = *instance;
    if (auto field = echo_field(node)) {
      auto key = id_key(node);
      auto known = sequence_in(sequences, key);
      const auto* value = member(node.props, node.kind->echo_prop());
      if (known < node.echo_sequence && value != nullptr) {
        set_prop(item, *field, *value);
        set_prop(sequences, key, json::Value(node.echo_sequence));
        wrote = true;
      } else {
        node.echo_sequence = known;
      }
    }
    wrote |= sync_row_echoes(node.children, item, sequences);
  }
  return wrote;
}

bool update_row(Nodes definitions, Nodes instances, json::Object& item, json::Object& sequences,
                const json::Value& changes, const json::Value* change_sequences) {
  const auto* changed = changes.if_object();
  if (changed == nullptr) return false;
  // Brings newer control values into the item first, so the comparisons below see their sequences.
  sync_row_echoes(instances, item, sequences);
  const auto* sent_sequences =
      change_sequences == nullptr ? nullptr : change_sequences->if_object();
  for (const auto& field : *changed) {
    if (const auto* bound = echo_definition(definitions, field.key())) {
      auto key = id_key(*bound);
      auto sent = sent_sequences == nullptr ? 0 : sequence_in(*sent_sequences, key);
      // The control holds text typed after the runtime made this change.
      if (sequence_in(sequences, key) > sent) continue;
      set_prop(sequences, key, json::Value(sent));
    }
    set_prop(item, field.key(), field.value());
  }
  // A row without instances still has its item updated.
  if (instances.empty()) return true;
  if (!update_instance(instances, definitions, &item, true)) return false;
  // Hands the sequences accepted above on to the nodes.
  sync_row_echoes(instances, item, sequences);
  return true;
}

void rekey_instance(Nodes instances, std::string_view key) {
  for (const auto& instance : instances) {
    auto& node = *instance;
    node.row_key = std::string(key);
    node.kind_text.reset();
    // At 0 the node cannot write its former row's value into the new item; the next sync gives it
    // the new row's sequence.
    node.echo_sequence = 0;
    rebuild_box_ids(node);
    rekey_instance(node.children, key);
  }
}

}  // namespace ravu::native::nodes
