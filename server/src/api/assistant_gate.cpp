/*
 * Decides whether a connected assistant may use a route. assistant_client tells an assistant's
 * token from the person's own, and route_permission reads what the matched route asks for.
 * permit_assistant then tests the connection, the permission and the accounts in that order, and
 * the first test that fails gives the 403 its text. permit_account_route joins the three for
 * routes without a workspace.
 */
#include "server/src/api/assistant_gate.hpp"

#include <algorithm>
#include <format>

#include "server/src/api/route_table.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

// Tokens issued to this client count as the person's own, so the gate does not apply to them.
constexpr std::string_view kDesktopClient = "zarno-desktop";

ApiError refused(std::string message) {
  return ApiError::coded(403, "assistant", std::move(message));
}

}  // namespace

std::string off(Permission permission) {
  return std::format("The \"{}\" permission is off for this assistant.",
                     permission_name(permission));
}

std::optional<std::string> assistant_client(const ApiState& state, const AuthContext& context) {
  if (state.device() != nullptr || !context.client_id) return std::nullopt;
  const auto& client = *context.client_id;
  if (client == state.client_id || client == kDesktopClient) return std::nullopt;
  return client;
}

Permission route_permission(const http::Request& request) {
  const auto* route = request.route();
  // Two pointers can be null here: the one to the route's metadata and the row pointer it leads
  // to. Either way the route stays closed to assistants.
  const auto* row = route == nullptr ? nullptr : route->meta_as<const RouteRow*>();
  if (row == nullptr || *row == nullptr) return Permission::assistant_disabled;
  return (*row)->permission;
}

ApiResult<void> permit_assistant(Registry& registry, std::string_view person,
                                 std::string_view client, Permission permission,
                                 std::optional<std::span<const std::string>> workspace_accounts) {
  const auto connections = TRY(store_result(registry.assistants(person)));
  const auto connection = std::ranges::find(connections, client, &Assistant::client);
  if (connection == connections.end()) {
    return std::unexpected(refused(
        "Zarno doesn't know this assistant yet. Ask the person to remove Zarno from this "
        "assistant and add it again, then name it and choose its accounts on the Allow page."));
  }
  // Tested before the settings are read, so no choice of the person's can open a closed route.
  if (permission == Permission::assistant_disabled) {
    return std::unexpected(refused("Assistants cannot use this part of Zarno."));
  }
  const auto settings = TRY(store_result(registry.assistant_permissions(person, client)));
  // A connection without stored settings is judged by a default-constructed Permissions.
  const auto mode = settings.value_or(Permissions{}).of(permission);
  // Only allow_always passes. A permission that asks every time is refused as well, with a text
  // telling the assistant to ask the person first.
  if (mode != Mode::allow_always) {
    return std::unexpected(
        refused(mode == Mode::off ? off(permission)
                                  : std::format("The \"{}\" permission asks every time, so this "
                                                "assistant must ask the person first.",
                                                permission_name(permission))));
  }
  // One missing account refuses the whole workspace: a connection with account a may not use a
  // workspace that has a and b. Without a list the test is skipped.
  if (workspace_accounts) {
    for (const auto& account : *workspace_accounts) {
      if (!std::ranges::contains(connection->accounts, account)) {
        return std::unexpected(
            refused("This assistant may not see every account of this workspace."));
      }
    }
  }
  return {};
}

ApiResult<void> permit_account_route(const ApiState& state, Hosted& hosted,
                                     const AuthContext& context, std::string_view person,
                                     const http::Request& request) {
  const auto client = assistant_client(state, context);
  if (!client) return {};
  // The temporary from registry() lives until this return statement ends, so the directory stays
  // locked for the whole check.
  return permit_assistant(*hosted.registry(), person, *client, route_permission(request),
                          std::nullopt);
}

}  // namespace zarno::server::api
