#include "ravu/native/linux/nodes/node.hpp"

#include <algorithm>

#include "ravu/core/ui/kinds.hpp"
#include "ravu/native/linux/kinds/families.hpp"

namespace ravu::native::nodes {

Node::~Node() {
  // What a node holds goes first, so a kind's free slot sees its children already gone, as the
  // kinds of a subtree are released from the leaves up.
  children.clear();
  definitions.clear();
  if (mounted && kind->destroy != nullptr && (outer || state || kept)) kind->destroy(*this);
  if (kind->free != nullptr) kind->free(*this);
}

std::string_view Kind::echo_prop() const {
  auto echo = ui_nodes::echo(name);
  return echo ? echo->property : std::string_view();
}

bool Kind::focusable() const {
  const auto* spec = ui_nodes::spec(name);
  return spec != nullptr && spec->focusable;
}

const Kind* find_kind(std::string_view name) {
  for (auto family : kinds::families()) {
    auto found = std::ranges::find(family, name, &Kind::name);
    if (found != family.end()) return *found;
  }
  return nullptr;
}

Design& design() {
  // Never destroyed: window states that the window table releases while the process ends still
  // reset it.
  static union Storage {
    Storage() : documents() {}
    ~Storage() {}
    Design documents;
  } storage;
  return storage.documents;
}

}  // namespace ravu::native::nodes
