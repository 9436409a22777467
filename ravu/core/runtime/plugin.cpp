#include "ravu/core/runtime/plugin.hpp"

#include <algorithm>
#include <format>

#include "ravu/core/runtime/bindings.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/matching.hpp"
#include "ravu/core/security/scopes.hpp"

namespace ravu::plugin {
namespace {

bool alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool command_name_char(char c) { return alphanumeric(c) || c == '-' || c == '.' || c == '_'; }
bool identifier_char(char c) { return command_name_char(c) || c == ':'; }
bool pattern_char(char c) { return command_name_char(c) || c == '*' || c == '?'; }

// "scope:action", both sides non-empty and drawn from `side`.
bool scoped_name(std::string_view text, bool (*side)(char)) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  auto rest = text.substr(colon + 1);
  return std::ranges::all_of(text.substr(0, colon), side) && std::ranges::all_of(rest, side);
}

Result<void> validate_name(std::string_view name) {
  bool valid = !name.empty() && std::ranges::all_of(name, identifier_char) &&
               name.find(':') == std::string_view::npos;
  if (!valid) return fail(RegistrationError::invalid_plugin_name, "invalid plugin name");
  return {};
}

Result<void> validate_permissions(
    const std::vector<capability::PermissionDescriptor>& permissions) {
  for (const auto& permission : permissions) {
    if (!security::validate_permission_identifier(permission.identifier)) {
      return fail(RegistrationError::validation,
                  security::validation_error(security::ValidationError::invalid_identifier).text());
    }
    for (const auto* patterns : {&permission.allowed, &permission.denied}) {
      for (const auto& pattern : *patterns) {
        if (!scoped_name(pattern, pattern_char)) {
          return fail(RegistrationError::validation,
                      security::validation_error(security::ValidationError::invalid_command_pattern)
                          .text());
        }
      }
    }
  }
  return {};
}

Result<void> validate_command(std::string_view name, std::optional<std::string_view> required,
                              const std::vector<capability::PermissionDescriptor>& permissions) {
  if (!scoped_name(name, command_name_char)) {
    return fail(RegistrationError::invalid_command_name, "invalid command name");
  }
  if (!required) return {};
  auto own =
      std::ranges::find(permissions, *required, &capability::PermissionDescriptor::identifier);
  if (own == permissions.end()) {
    return fail(RegistrationError::unknown_required_permission,
                std::format("unknown required permission `{}`", *required));
  }
  bool grants = std::ranges::any_of(own->allowed, [&](const std::string& pattern) {
    return security::match_segments(pattern, name);
  });
  if (!grants) {
    return fail(
        RegistrationError::required_permission_does_not_grant_command,
        std::format("required permission `{}` does not grant command `{}`", *required, name));
  }
  return {};
}

Result<void> registered(std::expected<void, runtime::RegisterError> outcome) {
  if (!outcome) return fail(RegistrationError::command, std::string(text(outcome.error())));
  return {};
}

async::Task<CommandResult> answer_now(
    std::shared_ptr<const std::function<CommandResult(const json::Value&)>> function,
    json::Value arguments) {
  co_return (*function)(arguments);
}

async::Task<CommandResult> answer_from_blocking_pool(
    std::shared_ptr<const std::function<CommandResult(const json::Value&)>> function,
    json::Value arguments) {
  co_return co_await runtime::blocking_in_request(
      [function, arguments = std::move(arguments)] { return (*function)(arguments); });
}

}  // namespace

InitContext::InitContext(std::string application_id, runtime::EventEmitter emitter)
    : application_id_(std::move(application_id)), emitter_(std::move(emitter)) {}

void InitContext::register_window_lifecycle(std::shared_ptr<WindowLifecycle> handler) {
  lifecycles_.push_back(std::move(handler));
}

std::vector<std::shared_ptr<WindowLifecycle>> InitContext::into_window_lifecycles() && {
  return std::move(lifecycles_);
}

std::expected<void, std::string> Plugin::initialize(InitContext&) { return {}; }
void Plugin::on_window_created(std::string_view) {}
void Plugin::on_event(std::string_view, std::string_view) {}
void Plugin::teardown() {}

Result<void> register_plugin(runtime::Runtime& runtime, capability::PermissionRegistry& registry,
                             Plugin& plugin) {
  auto permissions = plugin.permissions();
  auto async_commands = plugin.async_commands();
  TRY(validate_name(plugin.name()));
  TRY(validate_permissions(permissions));
  for (const auto& command : plugin.commands()) {
    TRY(validate_command(command.name, command.required_permission, permissions));
  }
  for (const auto& command : async_commands) {
    TRY(validate_command(command.name, command.required_permission, permissions));
  }

  for (auto& permission : permissions) {
    auto added = registry.add_descriptor(std::move(permission));
    if (!added) return fail(RegistrationError::permission, added.error().text());
  }
  for (const auto& command : plugin.commands()) {
    TRY(registered(runtime.register_sync(std::string(command.name), command.handler)));
  }
  for (auto& command : async_commands) {
    TRY(registered(runtime.insert(std::string(command.name), std::move(command.handler))));
  }
  return {};
}

capability::PermissionDescriptor permission(std::string_view identifier,
                                            std::string_view description,
                                            std::vector<std::string> allowed,
                                            std::vector<std::string> denied) {
  return {.identifier = std::string(identifier),
          .description = std::string(description),
          .allowed = std::move(allowed),
          .denied = std::move(denied)};
}

std::expected<std::string_view, std::string> required_string(const json::Value& arguments,
                                                             std::string_view key,
                                                             std::string_view error) {
  const auto* object = arguments.if_object();
  const auto* value = object != nullptr ? object->if_contains(key) : nullptr;
  if (value == nullptr || !value->is_string()) return std::unexpected(std::string(error));
  return std::string_view(value->get_string());
}

AsyncCommandDescriptor sync_command(std::string_view name,
                                    std::optional<std::string_view> permission,
                                    std::function<CommandResult(const json::Value&)> function) {
  auto shared =
      std::make_shared<const std::function<CommandResult(const json::Value&)>>(std::move(function));
  return async_command(name, permission, [shared](json::Value arguments) {
    return answer_now(shared, std::move(arguments));
  });
}

AsyncCommandDescriptor async_command(std::string_view name,
                                     std::optional<std::string_view> permission,
                                     runtime::CommandFunction function) {
  auto types = bindings::command_types(name);
  return {.name = name,
          .handler = std::make_shared<const runtime::CommandFunction>(std::move(function)),
          .required_permission = permission,
          .argument_type = types ? std::optional(types->first) : std::nullopt,
          .result_type = types ? std::optional(types->second) : std::nullopt};
}

runtime::CommandFunction on_blocking_pool(
    std::function<CommandResult(const json::Value&)> function) {
  auto shared =
      std::make_shared<const std::function<CommandResult(const json::Value&)>>(std::move(function));
  return [shared](json::Value arguments) {
    return answer_from_blocking_pool(shared, std::move(arguments));
  };
}

AsyncCommandDescriptor blocking_command(std::string_view name,
                                        std::optional<std::string_view> permission,
                                        std::function<CommandResult(const json::Value&)> function) {
  return async_command(name, permission, on_blocking_pool(std::move(function)));
}

}  // namespace ravu::plugin
