#include "server/src/workspaces/permission.hpp"

namespace zarno::server {

std::string_view permission_name(Permission permission) {
  for (const auto& entry : json_enumeration(permission).entries) {
    if (entry.value == static_cast<std::int64_t>(permission)) return entry.name;
  }
  return {};
}

}  // namespace zarno::server
