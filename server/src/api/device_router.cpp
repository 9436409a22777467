#include "server/src/api/device_router.hpp"

#include "platform/src/async/runtime.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/workspace.hpp"

namespace zarno::server::api {
namespace {

// The device side of a hosted workspace holds no mail passwords, and a mirror keeps the hosted
// replica's history instead of its own.
Result<void> prepare_mirroring_copy(Bucket& bucket) {
  TRY(bucket.clear_account_passwords());
  if (TRY(bucket.is_mirror())) TRY(bucket.disable_replica_log());
  return {};
}

}  // namespace

http::Task<Result<http::Router>> device_router(std::string path, std::string key, Config config,
                                               SyncControl sync,
                                               std::shared_ptr<RemoteContent> remote,
                                               BatchWriter writer) {
  {
    auto bucket = CO_TRY(Bucket::open(path, key));
    if (remote) CO_TRY(prepare_mirroring_copy(bucket));
  }
  auto* runtime = async::Runtime::current();
  if (runtime == nullptr) co_return fail("a device router is built on a task of its runtime");
  auto workspace = CO_TRY(
      Workspace::start(*runtime, std::move(path), std::move(key), std::move(sync),
                       remote ? std::nullopt : std::optional<BatchWriter>(std::move(writer))));
  co_return co_await routes(std::move(workspace), std::move(config), std::move(remote), false);
}

}  // namespace zarno::server::api
