#pragma once

#include <string>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

// The component styles document of the theme, made from its source file. The source says each
// thing once:
// - a variant may name an earlier variant of its family with "like" and take its members; its own
//   members replace them, and an object member that both have is merged, its own members winning;
// - a state ("hover", "pressed", "focus", "selected", "disabled") names only what differs from the
//   variant's "rest";
// - a colour ("fill", "edge", "text", "icon", "color", "ring-color", "field-edge") is a palette
//   role for both schemes, or {"light": c, "dark": c} with a role or "#rrggbbaa" on each side;
//   null stays null.
// The document holds only colours of the form {"light": "#rrggbbaa", "dark": "#rrggbbaa"}.
namespace zarno::theme {

namespace json = platform::json;

// The palettes the colours are taken from: role name to "#rrggbbaa", one map per scheme.
struct Palettes {
  const json::Object& light;
  const json::Object& dark;
};

// The document as compact JSON text; an error names the first variant or colour it cannot make.
Result<std::string> component_styles(const json::Value& source, const Palettes& palettes);

}  // namespace zarno::theme
