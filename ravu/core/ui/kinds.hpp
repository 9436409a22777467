#pragma once

#include <optional>
#include <string_view>

// The node kinds that a native view may hold, and what the runtime knows of each. Every function
// here reads constant tables and may be called from any thread.
namespace ravu::ui_nodes {

// One node kind: its name, and whether its nodes can hold keyboard focus.
struct KindSpec {
  std::string_view name;
  bool focusable;
};

// The kind named exactly `name`, or none.
const KindSpec* spec(std::string_view name);

// Whether a kind is "list", "table" or "repeat": a node that repeats its template once per row.
bool list_like(std::string_view kind);

// The property that the host edits in place for nodes of a kind, and the event that reports it.
// A toggle flips or picks its value at the person's click before the application has answered,
// and must end showing what the application holds, also when it holds what it held before.
struct Echo {
  std::string_view property;
  std::string_view event;
  bool toggle = false;
};

// The echo of a kind, or none for a kind whose values the host never edits.
std::optional<Echo> echo(std::string_view kind);

}  // namespace ravu::ui_nodes
