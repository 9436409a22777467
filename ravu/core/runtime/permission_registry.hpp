#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// The permissions that capabilities may name: the framework's, the application's and those that
// plug-ins declare. Filled on the thread that assembles the runtime, before anything is shared.
namespace ravu::security {

// How a permission descriptor or a command pattern was refused.
enum class ValidationError { invalid_identifier, invalid_command_pattern };

// "invalid permission identifier" or "invalid command pattern: expected `scope:action` with
// `*`/`?`".
std::string_view text(ValidationError error);

// Why the registry refused a descriptor. The error's text is the one reported.
enum class CapabilityError { validation, duplicate_permission_identifier };

// A grant that a capability can name: command patterns it allows and denies.
struct PermissionDescriptor {
  std::string identifier;
  std::string description;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

// Whether an identifier is one or more ASCII letters, digits, "-", ".", ":" or "_".
bool valid_permission_identifier(std::string_view identifier);

class PermissionRegistry {
 public:
  // Appends the descriptor unless its identifier is malformed or present already.
  Result<void> add_descriptor(PermissionDescriptor descriptor);
  // Adds "app:allow-<command>", which allows that one application command.
  Result<void> add_app_command(std::string_view command);

  const std::vector<PermissionDescriptor>& descriptors() const { return descriptors_; }

 private:
  std::vector<PermissionDescriptor> descriptors_;
};

}  // namespace ravu::security
