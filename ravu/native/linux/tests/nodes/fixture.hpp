#pragma once

#include <format>
#include <initializer_list>
#include <string>
#include <string_view>

// Short forms of the node operations that the tests send.
namespace ravu::native::testing {

inline constexpr const char* kRootOp =
    R"({"op":"create","node":0,"index":0,"kind":"window","props":{}})";

// A create op of a node under a parent; `extra` adds members such as "id" or "events".
inline std::string create_op(int node, int parent, std::string_view kind, std::string_view props,
                             std::string_view extra = "", int index = 0) {
  return std::format(
      R"({{"op":"create","node":{},"parent":{},"index":{},"kind":"{}","props":{}{}{}}})", node,
      parent, index, kind, props, extra.empty() ? "" : ",", extra);
}

// A short HTML message with a link, as the galleries show it in a web node.
inline constexpr const char* kSampleMessageHtml =
    "<p>Dear Ada,</p><p>The <b>engine</b> runs. See <a href=\"https://example.invalid\">the "
    "notes</a>.</p>";

// The JSON array of the ops.
inline std::string ops_of(std::initializer_list<std::string> list) {
  std::string out = "[";
  for (const auto& op : list) out += (out.size() > 1 ? "," : "") + op;
  return out + "]";
}

// The JSON array of a window holding a column, node 1, and then the ops, such as its children's.
inline std::string column_window(std::initializer_list<std::string> list) {
  std::string out = std::format(R"([{},{})", kRootOp, create_op(1, 0, "column", "{}"));
  for (const auto& op : list) out += "," + op;
  return out + "]";
}

}  // namespace ravu::native::testing
