#include "ravu/core/runtime/permission_registry.hpp"

#include <algorithm>
#include <format>

namespace ravu::security {

std::string_view text(ValidationError error) {
  switch (error) {
    case ValidationError::invalid_identifier: return "invalid permission identifier";
    case ValidationError::invalid_command_pattern:
      return "invalid command pattern: expected `scope:action` with `*`/`?`";
  }
  return "";
}

bool valid_permission_identifier(std::string_view identifier) {
  return !identifier.empty() && std::ranges::all_of(identifier, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
  });
}

Result<void> PermissionRegistry::add_descriptor(PermissionDescriptor descriptor) {
  if (!valid_permission_identifier(descriptor.identifier)) {
    return fail(CapabilityError::validation,
                std::string(text(ValidationError::invalid_identifier)));
  }
  if (std::ranges::contains(descriptors_, descriptor.identifier,
                            &PermissionDescriptor::identifier)) {
    return fail(
        CapabilityError::duplicate_permission_identifier,
        std::format("duplicate permission descriptor identifier `{}`", descriptor.identifier));
  }
  descriptors_.push_back(std::move(descriptor));
  return {};
}

Result<void> PermissionRegistry::add_app_command(std::string_view command) {
  return add_descriptor({.identifier = std::format("app:allow-{}", command),
                         .description = std::format("Allows the {} command.", command),
                         .allowed = {std::string(command)}});
}

}  // namespace ravu::security
