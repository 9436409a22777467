#pragma once

#include <format>
#include <string>
#include <string_view>

// The set op the kit tests send, with optional extra members such as "seq".
namespace ravu::native::testing {

inline std::string set_op(int node, std::string_view props, std::string_view extra = "") {
  return std::format(R"({{"op":"set","node":{},"props":{}{}{}}})", node, props,
                     extra.empty() ? "" : ",", extra);
}

}  // namespace ravu::native::testing
