#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/security/scopes.hpp"
#include "ravu/core/security/security_manager.hpp"

// The capability layer: the named permissions the process knows, the reader of the
// application's capability document, and the merge of a capability into the security manager.
// All of it runs once, at start-up, on the thread that assembles the runtime.
namespace ravu::capability {

// The kind of the capability layer's own errors. Refused identifiers, paths, environment names
// and HTTP scopes keep their security::ValidationError kind, and shell scopes their
// security::ShellScopeError.
enum class CapabilityError {
  json,                             // "invalid JSON: ..."
  invalid_capability,               // "capability must be a JSON object"
  missing_field,                    // "capability is missing required field `key`"
  invalid_field,                    // "capability field `key` has an invalid type or value"
  invalid_platform,                 // "unknown platform selector `name`"
  unknown_permission_identifier,    // "unknown permission identifier `id` in capability `c`"
  duplicate_permission_identifier,  // "duplicate permission descriptor identifier `id`"
  scope_resolution,                 // "cannot resolve scope path: pattern"
};

// The platforms a capability may be limited to.
enum class Platform : std::uint8_t { macos, linux_os, windows, ios, android, web };

// One permission entry of a capability with the scopes it grants. Shell and HTTP scopes come
// from its "allow" list only.
struct CapabilityPermission {
  std::string identifier;
  std::vector<std::string> allowed_paths;
  std::vector<std::string> denied_paths;
  std::vector<security::ShellCommandScope> shell_scopes;
  std::vector<std::string> allowed_env;
  std::vector<std::string> denied_env;
  std::vector<security::HttpScope> http_scopes;
};

// A capability: the permissions it grants to its windows ("*" for every window without grants
// of its own; none for the grants of all windows), on its platforms (none: every platform).
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<Platform> platforms;
  std::vector<CapabilityPermission> permissions;
};

// What one "allow" or "deny" scope list yields.
struct ParsedScopes {
  std::vector<std::string> paths;
  std::vector<security::ShellCommandScope> shell_scopes;
  std::vector<std::string> env;
  std::vector<security::HttpScope> http_scopes;
};

// A named permission: the command patterns it allows and denies, and the kind under which its
// scopes are filed (without one, the identifier up to its first ":").
struct PermissionDescriptor {
  std::string identifier;
  std::string description;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::optional<std::string> scope_kind;

  std::string_view kind() const;
};

// The framework's own permissions, in registry order.
std::vector<PermissionDescriptor> built_in_permission_descriptors();

// The permissions known to the process, in the order they were added, with unique identifiers.
class PermissionRegistry {
 public:
  // Adds the built-in descriptors, stopping at the first refusal.
  Result<void> add_built_ins();
  // Adds a descriptor whose identifier passes the identifier rule and is not yet taken; a
  // refused descriptor is dropped.
  Result<void> add_descriptor(PermissionDescriptor descriptor);
  // Adds "app:allow-" and the name, allowing exactly that application command.
  Result<void> add_app_command(std::string_view command);

  // The descriptor with exactly this identifier, or none.
  const PermissionDescriptor* find(std::string_view identifier) const;
  std::span<const PermissionDescriptor> descriptors() const { return descriptors_; }

 private:
  std::vector<PermissionDescriptor> descriptors_;
};

// Reads a capability document. Harmless oddities (a non-text description, a non-array window or
// permission list, scope objects of no known kind) are tolerated; the first real fault is
// returned.
Result<Capability> parse_capability(std::string_view text);

// Reads one "allow" or "deny" list; absent or not an array, it is empty.
Result<ParsedScopes> parse_scope_list(const json::Value* list);

// Expands a scope path pattern into the path text the security manager compares.
using PathResolver = std::function<Result<std::string>(std::string_view pattern)>;

// The resolver of the runtime assembly: the pattern's leading variable expanded for the
// application; a pattern that cannot be resolved fails with `scope_resolution`.
PathResolver scope_path_resolver(std::string identifier);

// Installs the capabilities' commands and scopes in the manager, capability by capability, for
// their windows or for all windows; a capability limited to other platforms is skipped. The
// first error ends the merge and leaves what was added before it.
Result<void> merge_capabilities(security::SecurityManager& manager,
                                std::span<const Capability> capabilities,
                                std::optional<Platform> platform,
                                const PermissionRegistry& registry, const PathResolver& resolve);

// A value that a capability document leaves to the build, written "{{name}}" inside its texts.
struct Placeholder {
  std::string_view name;
  std::string_view value;
};

// The document with every "{{name}}" in its texts replaced by the value, which loses its trailing
// "/" so that a base address and a path join cleanly. A placeholder without a value fails.
Result<std::string> fill_placeholders(std::string_view document,
                                      std::span<const Placeholder> values);

}  // namespace ravu::capability
