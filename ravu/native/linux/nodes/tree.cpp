/*
 * Builds nodes from create ops and moves them between two conditions: merely linked, and mounted
 * with widgets. node_from_json checks an op and builds the node with its definitions, link_child
 * gives it a place among its siblings, mount creates widgets from the parent down, and unmount
 * releases them from the leaves up. Both directions recurse through the static children and
 * through the instances that the node's kind reports. The searches start at the root of the UI
 * state and differ in what they enter: static nodes, definitions, or live nodes with their row
 * instances.
 */
#include "ravu/native/linux/nodes/tree.hpp"

#include <algorithm>
#include <format>

#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/reveal.hpp"
#include "ravu/native/linux/kinds/table.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

namespace ravu::native::nodes {
namespace {

// A missing or non-array value counts as no definitions and succeeds, while one malformed element
// fails the whole build. The definitions keep a raw pointer to the holder, so the holder must stay
// at its address for as long as they live.
bool build_definitions(UiState& state, Node& holder, const json::Value* elements) {
  const auto* array = elements == nullptr ? nullptr : elements->if_array();
  if (array == nullptr) return true;
  for (const auto& element : *array) {
    auto definition = node_from_json(state, element, true);
    if (!definition) return false;
    definition->parent = &holder;
    holder.definitions.push_back(std::move(definition));
  }
  return true;
}

// Only children are followed, so definitions and row instances are not visited. The visitor ends
// the walk by returning true.
template <class Visit>
Node* search_static(Node* node, const Visit& visit) {
  if (node == nullptr) return nullptr;
  if (visit(*node)) return node;
  for (auto& child : node->children) {
    if (auto* found = search_static(child.get(), visit)) return found;
  }
  return nullptr;
}

// A nested template hangs in its definition's own definitions, so the descent follows those lists
// and not the children.
Node* search_definitions(Node& holder, std::uint32_t id) {
  for (auto& definition : holder.definitions) {
    if (definition->id == id) return definition.get();
    if (auto* found = search_definitions(*definition, id)) return found;
  }
  return nullptr;
}

// A key on one side only is a mismatch: a node in row "a" does not answer a search without a key,
// nor a static node a search for "a".
bool key_matches(const Node& node, std::optional<std::string_view> key) {
  if (!node.row_key || !key) return !node.row_key && !key;
  return *node.row_key == *key;
}

// The key is handed down unchanged. A static ancestor does not match it, but is still walked
// through to reach the keyed instance below.
Node* search_live(Node& node, std::uint32_t id, std::optional<std::string_view> key) {
  if (node.id == id && key_matches(node, key)) return &node;
  // A row waiting to be bound shows an older row's data; bring it up to date first.
  if (key && kinds::keyed_list(node)) kinds::list_freshen_named(node, key, std::nullopt);
  for (auto& child : node.children) {
    if (auto* found = search_live(*child, id, key)) return found;
  }
  for (auto* instance : instances_of(node)) {
    if (auto* found = search_live(*instance, id, key)) return found;
  }
  return nullptr;
}

// Whether the child is mounted now: its parent shows it and the width of its list does not hide
// it.
bool shows_now(Node& node, Node& child) {
  return shows(node, child) && !kinds::hidden_below(child);
}

// A failed create returns before the node counts as mounted. After a failed child the node is
// still refreshed and placed, so that what was built up to then is laid out.
bool mount_unmounted(Node& node) {
  if (node.kind->create != nullptr && !node.kind->create(node)) return false;
  node.mounted = true;
  input_attach(node);
  bool all = true;
  // The mounted flag is read again at each pass, so the loop stops if mounting a child led to this
  // node being unmounted.
  for (std::size_t i = 0; all && node.mounted && i < node.children.size(); ++i) {
    auto& child = *node.children[i];
    if (shows_now(node, child)) all = mount(child);
  }
  if (all && !node.is_definition) {
    for (auto* instance : instances_of(node)) {
      if (!instance->mounted && !mount(*instance)) {
        all = false;
        break;
      }
    }
  }
  refresh(node);
  if (node.outer) place(node);
  refresh_anchored(node);
  return all;
}

// Takes the node's widget out of the container of its layout parent.
void take_out(Node& node, Node* layout_parent) {
  if (layout_parent == nullptr || !layout_parent->container || !node.outer) return;
  auto* container = layout_parent->container.get();
  GtkWidget* widget = node.outer.get();
  // The container may hold a wrapper around the node's widget, so climb to the ancestor that sits
  // directly in it. Reaching null means the widget is not in this container and there is nothing
  // to take out.
  while (widget != nullptr && gtk_widget_get_parent(widget) != container) {
    widget = gtk_widget_get_parent(widget);
  }
  if (widget == nullptr) return;
  if (ADW_IS_WRAP_BOX(container)) {
    adw_wrap_box_remove(ADW_WRAP_BOX(container), widget);
  } else if (is_kept(*layout_parent)) {
    gtk_widget_unparent(widget);
  } else if (GTK_IS_BOX(container)) {
    gtk_box_remove(GTK_BOX(container), widget);
  }
}

// Children and instances go first, while this node's container still exists for take_out to find.
// An ordinary layout parent is not refreshed here, which lets mount_children unmount several
// children and refresh once.
void unmount_mounted(Node& node) {
  for (auto& child : node.children) {
    if (child->mounted) unmount_mounted(*child);
  }
  if (!node.is_definition) {
    for (auto* instance : instances_of(node)) {
      if (instance->mounted) unmount_mounted(*instance);
    }
  }
  // The kind's destroy runs only if something was made, and before the resets below, so that it
  // can still reach the widgets and the state.
  if (node.kind->destroy != nullptr && (node.outer || node.state || node.kept)) {
    node.kind->destroy(node);
  }
  // Cleared before the anchored nodes are refreshed, so that they find this node unmounted.
  node.mounted = false;
  refresh_anchored(node);
  auto* layout_parent = nodes::layout_parent(node);
  take_out(node, layout_parent);
  // The handlers go before the widgets, so that none of them can run for an unmounted node.
  node.core_signals.clear();
  node.state.reset();
  // A kind with a free function holds on to its kept part across an unmount; for the others it
  // ends here.
  if (node.kind->free == nullptr) node.kept.reset();
  node.outer.reset();
  node.inner.reset();
  node.container.reset();
  node.kind_text.reset();
  // The exchange clears the flag as it reads it, so a pending focus is settled once.
  if (std::exchange(node.focus_pending, false) && node.window != nullptr) {
    nodes::focus_settled(*node.window);
  }
  if (layout_parent != nullptr && is_kept(*layout_parent)) {
    if (auto* owner = layout_owner(*layout_parent)) refresh(*owner);
  }
}

}  // namespace

// The required fields (node, index, props, kind) are checked before anything is allocated; the
// others may be missing. The result has no parent yet: link_child or build_definitions sets it.
std::shared_ptr<Node> node_from_json(UiState& state, const json::Value& op, bool definition) {
  const auto* fields = op.if_object();
  if (fields == nullptr) return nullptr;
  auto id = as_u32(member(*fields, "node"));
  auto index = as_u32(member(*fields, "index"));
  const auto* props = member(*fields, "props");
  auto kind_name = get_string(*fields, "kind");
  if (!id || !index || props == nullptr || !props->is_object() || !kind_name) return nullptr;
  const auto* kind = find_kind(*kind_name);
  if (kind == nullptr) return nullptr;
  // The variant depends on the props, so it is chosen before the kind is stored. kind_name stays
  // "when".
  if (*kind_name == "when") kind = kinds::when_variant(props->get_object(), kind);

  auto node = std::make_shared<Node>();
  node->window = &state;
  node->kind = kind;
  node->id = *id;
  node->index = *index;
  node->kind_name = std::string(*kind_name);
  if (auto static_id = get_string(*fields, "id")) node->static_id = std::string(*static_id);
  node->props = props->get_object();
  if (const auto* choices = member(*fields, "choices")) node->choices = *choices;
  if (const auto* events = member(*fields, "events")) node->events = *events;
  node->is_definition = definition;
  if (!build_definitions(state, *node, member(*fields, "template"))) return nullptr;
  // A table's rows are made from a row of its own whose children are its columns.
  if (node->kind_name == "table") {
    // The columns become definitions of the row and not of the table, one level deeper than the
    // table's own templates.
    auto row = kinds::table_row_new(*node);
    if (!row || !build_definitions(state, *row, member(*fields, "columns"))) return nullptr;
    node->definitions.push_back(std::move(row));
  }
  return node;
}

Node* find_node(UiState& state, std::uint32_t id) {
  return search_static(state.root.get(), [id](const Node& node) { return node.id == id; });
}

// search_static returns the static node whose definitions hold the match, so the visitor puts the
// definition itself aside in `found`.
Node* find_definition(UiState& state, std::uint32_t id) {
  Node* found = nullptr;
  search_static(state.root.get(), [&](Node& node) {
    found = search_definitions(node, id);
    return found != nullptr;
  });
  return found;
}

Node* find_live_node(UiState& state, std::uint32_t id, std::optional<std::string_view> key) {
  return state.root ? search_live(*state.root, id, key) : nullptr;
}

// The pointers keep no instance alive, so use the result before anything that may drop rows.
std::vector<Node*> instances_of(Node& node) {
  std::vector<Node*> out;
  if (!node.is_definition && node.kind->instances != nullptr) node.kind->instances(node, out);
  return out;
}

// A kind without a shows function shows all its children.
bool shows(Node& node, Node& child) {
  return node.kind->shows == nullptr || node.kind->shows(node, child);
}

bool mount(Node& node) { return node.mounted || mount_unmounted(node); }

void unmount(Node& node) {
  if (!node.mounted) return;
  unmount_mounted(node);
  if (auto* parent = layout_parent(node)) refresh(*parent);
}

// This node's children are settled before the descent. Those left unmounted return at once, and a
// child that cannot be built is logged without ending the walk.
void remount(Node& node) {
  if (!node.mounted) return;
  if (!mount_children(node)) {
    g_warning("[ravu] node %u could not build a child it now shows", node.id);
  }
  for (auto& child : node.children) remount(*child);
  for (auto* instance : instances_of(node)) remount(*instance);
}

bool mount_children(Node& node) {
  if (!node.mounted) return true;
  // Remembering one changed child lets a single refresh of its layout parent follow the loop, in
  // place of one refresh per child.
  Node* last_changed = nullptr;
  for (auto& child : node.children) {
    if (shows_now(node, *child)) {
      if (!child->mounted) {
        if (!mount(*child)) return false;
        last_changed = child.get();
      }
    } else if (child->mounted) {
      unmount_mounted(*child);
      last_changed = child.get();
    }
  }
  if (last_changed != nullptr) {
    if (auto* parent = layout_parent(*last_changed)) refresh(*parent);
  }
  return true;
}

void link_child(Node& parent, std::shared_ptr<Node> child) {
  child->parent = &parent;
  // Inserting before the first larger index keeps the children sorted, and equal indexes in order
  // of arrival: among 1, 3, 3 a new 2 goes second and a new 3 goes last.
  auto at = std::ranges::find_if(parent.children, [&](const std::shared_ptr<Node>& sibling) {
    return sibling->index > child->index;
  });
  parent.children.insert(at, std::move(child));
}

// An anchor without a key matches the node's id in whichever row it is; with "anchor-key" only the
// instance of that row counts.
void refresh_anchored(Node& node) {
  auto& root = node.window->root;
  if (!root) return;
  for (auto& child : root->children) {
    auto anchor = as_u32(member(child->props, "anchor"));
    if (!anchor || *anchor != node.id) continue;
    auto key = get_string(child->props, "anchor-key");
    if (key && (!node.row_key || *node.row_key != *key)) continue;
    refresh(*child);
  }
}

}  // namespace ravu::native::nodes
