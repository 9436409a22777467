#include "server/src/api/member.hpp"

#include <algorithm>
#include <array>

namespace zarno::server::api {
namespace {

// Routes that every member may use with any method: reads by POST, and the few changes that are
// each person's own (their push devices and assistants, their settings). Whether mail was read is
// the workspace's, so marking it is a change. The batch and the settings decide for themselves.
constexpr std::array<std::string_view, 12> kReadPaths = {
    "/sync",
    "/batch",
    "/settings",
    "/push/devices",
    "/push/devices/{token}",
    "/replica/bodies",
    "/rules/preview",
    "/threads/{message_id}/bodies",
    "/assistants/{client}",
    "/assistants/{client}/permissions",
    "/assistant-approvals/{id}/approve",
    "/assistant-approvals/{id}/deny",
};

// Routes that change the workspace's settings rather than its mail.
constexpr std::array<std::string_view, 15> kConfigurePaths = {
    "/workspace",        "/people",
    "/people/{person}",  "/rules",
    "/rules/{id}",       "/rules/{id}/enabled",
    "/rules/{id}/apply", "/accounts",
    "/accounts/{name}",  "/accounts/{name}/identities",
    "/identities/{id}",  "/spaces",
    "/spaces/{name}",    "/views",
    "/views/{name}",
};

}  // namespace

Need need(std::string_view method, std::string_view route_path) {
  if (method == "GET") return Need::read;
  if (std::ranges::contains(kReadPaths, route_path)) return Need::read;
  if (std::ranges::contains(kConfigurePaths, route_path)) return Need::configure;
  return Need::change;
}

ApiResult<void> permit(Role role, Need level) {
  if (level == Need::configure && (role == Role::user || role == Role::viewer)) {
    return std::unexpected(ApiError::coded(
        403, "role", "Only the owner and admins can change this workspace's settings."));
  }
  if (level == Need::change && role == Role::viewer) {
    return std::unexpected(
        ApiError::coded(403, "role", "A viewer can read this workspace's mail but not change it."));
  }
  return {};
}

}  // namespace zarno::server::api
