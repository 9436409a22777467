#include <string_view>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/json.hpp"

// The conditional kinds: they make no widgets and only decide which of their children exist.
// "when" shows all of its children or none, "match" the children whose "case" is its value, and
// "case" groups children that come and go together. Their children are laid out by the nearest
// ancestor with widgets, so a conditional node adds no box, spacing or accessible node.
namespace ravu::native::kinds {
namespace {

using nodes::Node;

bool when_shows(Node& node, Node&) { return nodes::get_bool(node.props, "shown", false); }

// The case a match shows: a string stands for itself, a bool for "true" or "false", anything
// else for the empty text.
std::string_view case_text(const Node& match) {
  const auto* value = nodes::member(match.props, "value");
  if (value == nullptr) return {};
  if (value->is_string()) return value->get_string();
  if (value->is_bool()) return value->get_bool() ? "true" : "false";
  return {};
}

// A child without a string "case" never shows, not even for the empty case.
bool match_shows(Node& node, Node& child) {
  auto wanted = nodes::get_string(child.props, "case");
  return wanted && *wanted == case_text(node);
}

}  // namespace

const nodes::Kind when_kind{.name = "when", .props_only = true, .shows = when_shows};
const nodes::Kind match_kind{.name = "match", .props_only = true, .shows = match_shows};
const nodes::Kind case_kind{.name = "case", .props_only = true};

}  // namespace ravu::native::kinds
