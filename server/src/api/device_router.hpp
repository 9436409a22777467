#pragma once

#include <memory>
#include <string>

#include "platform/src/error.hpp"
#include "platform/src/http/router.hpp"
#include "server/src/api/router.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "server/src/workspaces/write_drain.hpp"

namespace zarno::server::api {

// The router of one workspace copy on the desktop, never with the demo routes. Prepares the
// copy's bucket (a copy that mirrors a hosted workspace keeps no mail passwords, and a mirror
// keeps no change log of its own), starts its replica observer and, on a copy that mirrors no
// hosted workspace, the write drain that delivers its queued provider writes with `writer`. The
// observer and the drain live as long as the router or a request that still holds the copy.
// Runs on a task of the runtime that will serve the router; the first error of any step is
// returned as it is, and nothing started before it survives.
http::Task<Result<http::Router>> device_router(std::string path, std::string key, Config config,
                                               SyncControl sync,
                                               std::shared_ptr<RemoteContent> remote,
                                               BatchWriter writer);

}  // namespace zarno::server::api
