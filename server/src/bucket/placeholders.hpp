#pragma once

#include <cstddef>
#include <string>

namespace zarno::server::bucket {

// "?, ?, ?": one positional parameter for each of `count` values, for an IN list.
inline std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

}  // namespace zarno::server::bucket
