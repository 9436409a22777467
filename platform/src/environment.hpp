#pragma once

#include <cstdlib>

namespace platform {

// The value of the environment variable when it is set and not empty, else null: for a variable
// that names a folder, an empty value means the default as much as an unset one. Not for a
// process that changes its environment on another thread.
inline const char* nonempty_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace platform
