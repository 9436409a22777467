/*
 * Refuses work that needs the hosted server or a caught-up local mirror, so that a handler can
 * stop before it acts.
 */
#include "server/src/api/mirror_guards.hpp"

#include "server/src/api/guards.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {

ApiResult<std::shared_ptr<RemoteContent>> require_remote(const ApiState& state,
                                                         const Workspace& workspace) {
  auto remote = TRY(require_device(state));
  if (workspace.sync_control.snapshot().remote_reachable != true) {
    return std::unexpected(
        ApiError::coded(503, "remote_unavailable", "the remote server is unavailable"));
  }
  return remote;
}

ApiResult<void> require_caught_up_mirror(const Workspace& workspace, std::string_view refusal) {
  auto progress = TRY(store_result([&]() -> Result<std::optional<bucket::mirror::MirrorProgress>> {
    // The bucket is local to the lambda, so its connection is closed before the answer is chosen.
    auto bucket = TRY(workspace.open());
    return bucket.mirror_progress();
  }()));
  // A mirror with no recorded progress is refused like one that is still behind.
  if (progress && progress->caught_up) return {};
  return std::unexpected(ApiError::coded(503, "mirror_not_caught_up", std::string(refusal)));
}

}  // namespace zarno::server::api
