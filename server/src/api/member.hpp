#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/workspaces/assistant_activity.hpp"
#include "server/src/workspaces/directory_records.hpp"

namespace zarno::server {
// The hosted mode's directory handle; members carry a share of it.
class Hosted;
}  // namespace zarno::server

namespace zarno::server::api {

using server::MemberOf;
using server::Role;

// The level a workspace route asks of a hosted member, from lowest to highest.
enum class Need { read, change, configure };

// The level of a request by its method and the template of the route it matched (empty when it
// matched none). Every GET reads; of the other methods, a few paths read or configure and the rest
// change mail. Pure.
Need need(std::string_view method, std::string_view route_path);

// Whether a role may act at a level: nothing, or the 403 "role" refusal that says why not. Pure.
ApiResult<void> permit(Role role, Need level);

// The signed-in person on a hosted server, in the workspace the request selected, with the role
// they have there. Travels in the request's extensions; a copy shares the directory handle and
// the sending side of the approval notices.
struct Member {
  std::string person;
  std::string workspace;
  Role role = Role::viewer;
  std::shared_ptr<Hosted> hosted;
  std::optional<ApprovalSender> approvals;

  ApiResult<void> permit(Need level) const { return api::permit(role, level); }
};

}  // namespace zarno::server::api
