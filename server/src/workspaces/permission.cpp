/*
 * Gives a permission its wire name and looks up the mode a connection has set for it.
 */
#include "server/src/workspaces/permission.hpp"

namespace zarno::server {

std::string_view permission_name(Permission permission) {
  for (const auto& entry : json_enumeration(permission).entries) {
    if (entry.value == static_cast<std::int64_t>(permission)) return entry.name;
  }
  return {};
}

Mode Permissions::of(Permission permission) const {
  switch (permission) {
    case Permission::read: return read;
    case Permission::drafts: return drafts;
    case Permission::organize: return organize;
    case Permission::senders: return senders;
    case Permission::rules_settings: return rules_settings;
    case Permission::people: return people;
    case Permission::send: return send;
    case Permission::destructive: return destructive;
    case Permission::assistant_disabled: return Mode::off;
  }
  // Only a value outside the enumeration gets here, and it counts as off. With no default label,
  // the compiler can warn of a permission without a case.
  return Mode::off;
}

}  // namespace zarno::server
