#include "server/src/api/storage.hpp"

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"

namespace zarno::server::api {
namespace {

using Measure = Result<StorageUsage> (Bucket::*)();

// The storage route's one shape: the guard, a bucket of its own, and the store's measure (which
// for a clear first drops and compacts), all off the framework's threads.
http::Task<http::Response> storage_route(ApiState state, http::Request request, Measure measure) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(co_await async::blocking([&]() -> ApiResult<StorageUsage> {
    TRY(require_storage_device(state));
    auto bucket = TRY(open_bucket(workspace));
    return store_result((bucket.*measure)());
  }));
}

}  // namespace

ApiResult<void> require_storage_device(const ApiState& state) {
  if (state.remote) return {};
  return std::unexpected(ApiError{403, "storage controls are available only on a device", {}, {}});
}

http::Task<http::Response> get_storage(ApiState state, http::Request request) {
  return storage_route(std::move(state), std::move(request), &Bucket::storage_usage);
}

http::Task<http::Response> clear_storage_bodies(ApiState state, http::Request request) {
  return storage_route(std::move(state), std::move(request), &Bucket::clear_retained_bodies);
}

http::Task<http::Response> clear_storage_attachments(ApiState state, http::Request request) {
  return storage_route(std::move(state), std::move(request), &Bucket::clear_retained_attachments);
}

}  // namespace zarno::server::api
