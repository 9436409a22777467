#pragma once

#include <memory>
#include <string_view>

#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// The hosted client of a mirroring device while its hosted server is known to answer: 403 on a
// server that mirrors nothing, 503 "remote_unavailable" while the sync status does not report
// the hosted server reachable. Reads the sync status only; any thread.
ApiResult<std::shared_ptr<RemoteContent>> require_remote(const ApiState& state,
                                                         const Workspace& workspace);

// Passes once the local mirror has caught up with the hosted replica; otherwise 503
// "mirror_not_caught_up" with the caller's text. Opens and closes its own bucket connection.
ApiResult<void> require_caught_up_mirror(const Workspace& workspace, std::string_view refusal);

}  // namespace zarno::server::api
