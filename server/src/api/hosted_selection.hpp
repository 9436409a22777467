#pragma once

#include <memory>

#include "platform/src/http/headers.hpp"
#include "platform/src/http/request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// The workspace a hosted request works on, and the caller as its member.
struct Selected {
  Member member;
  Workspace workspace;
};

// Resolves the caller to a directory person and chooses among their active workspaces: the one
// the "zarno-workspace" header (or else "x-zarno-workspace") names, or their only one without a
// header. Opens the chosen workspace's copy at its first use. Refuses, in this order, the
// sign-in's failures, a directory failure (500), a header that is not text (400), no workspace
// (403 "no_workspace"), several without a header (400 "workspace_required"), one the caller is
// not in (403 "not_a_member"), and a copy that cannot be opened (503 "workspace_starting"). For a
// request's task.
http::Task<ApiResult<Selected>> hosted_workspace(ApiState state, std::shared_ptr<Hosted> hosted,
                                                 AuthContext context, http::Headers headers);

}  // namespace zarno::server::api
