#pragma once

#include <array>
#include <string_view>

#include "platform/src/json/record.hpp"

namespace zarno::model {

// The screener's verdict on a sender. `pending` stands for the absence of a verdict.
enum class Verdict { in, out, pending };

// What a view's contents rest on.
enum class Backing { layer };

// How a view is offered in the command palette.
enum class ViewPalette { tile, more, hidden };

// A view's order: newest first.
enum class Sort { newest };

// The gestures a workflow allows on its mail. (`delete_` is written "delete".)
enum class Operation { screen, route, delete_ };

constexpr auto json_enumeration(Verdict) {
  return json::enumeration<Verdict>(
      {{Verdict::in, "in"}, {Verdict::out, "out"}, {Verdict::pending, "pending"}});
}
constexpr auto json_enumeration(Backing) {
  return json::enumeration<Backing>({{Backing::layer, "layer"}});
}
constexpr auto json_enumeration(ViewPalette) {
  return json::enumeration<ViewPalette>(
      {{ViewPalette::tile, "tile"}, {ViewPalette::more, "more"}, {ViewPalette::hidden, "hidden"}});
}
constexpr auto json_enumeration(Sort) {
  return json::enumeration<Sort>({{Sort::newest, "newest"}});
}
constexpr auto json_enumeration(Operation) {
  return json::enumeration<Operation>(
      {{Operation::screen, "screen"}, {Operation::route, "route"}, {Operation::delete_, "delete"}});
}

// The wire name of a verdict ("in", "out" or "pending").
constexpr std::string_view verdict_name(Verdict verdict) { return json::wire(verdict); }

// The name under which a message shows an operation: "Screen", "Route" or "Delete".
constexpr std::string_view display_name(Operation operation) {
  constexpr std::array<std::string_view, 3> names{"Screen", "Route", "Delete"};
  return names[static_cast<std::size_t>(operation)];
}

}  // namespace zarno::model
