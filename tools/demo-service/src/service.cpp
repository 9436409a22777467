#include "tools/demo-service/src/service.hpp"

#include <format>
#include <memory>
#include <system_error>
#include <utility>

#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/src/workspaces/write_drain.hpp"
#include "tools/demo-service/src/sign_in.hpp"

namespace zarno::demo_service {
namespace {

// The bucket is not encrypted; the key only names the workspace to the store.
constexpr std::string_view kBucketKey = "demo";
constexpr std::string_view kClientId = "zarno-desktop";

Result<void> make_directory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return fail(std::format("create {}: {}", quoted(path.string()), error.message()));
  return {};
}

// Seeds a missing bucket; gives whether it did.
async::Task<Result<bool>> seed_if_missing(std::string path, std::optional<std::uint64_t> scale) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) co_return false;
  if (error) co_return fail(std::format("inspect {}: {}", quoted(path), error.message()));
  auto seeded = co_await server::demo::seed(path, std::string(kBucketKey), scale);
  if (!seeded) {
    // A half-seeded bucket would count as seeded at the next start.
    for (const auto* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, error);
    co_return fail(std::move(seeded).error().context("seed the demo workspace"));
  }
  co_return true;
}

// The rest of the chain, which the frame keeps alive for the whole request.
http::Task<http::Response> passed_on(http::Request request, http::Next next) {
  co_return co_await next(std::move(request));
}

// The mail API over the workspace with the sign-in stand-in merged in. The issuer is the
// service itself, so that a client reads from /auth/config where to sign in. No mail checks run
// here and no hosted service stands behind it; queued provider writes go to the mock provider.
async::Task<Result<http::Router>> service_router(
    std::string path, std::string token, std::uint16_t port,
    std::function<void(std::string_view, std::string_view)> observer) {
  auto* runtime = async::Runtime::current();
  auto workspace = CO_TRY(server::Workspace::start(
      *runtime, std::move(path), std::string(kBucketKey), server::SyncControl(false, std::nullopt),
      server::mock_batch_writer()));
  server::api::Config config{
      .api = server::api::ApiConfig{.mode = server::api::ApiMode::dev,
                                    .local_token = token,
                                    .issuer = std::format("http://127.0.0.1:{}", port),
                                    .client_id = std::string(kClientId)},
  };
  auto router =
      CO_TRY(co_await server::api::routes(std::move(workspace), std::move(config), nullptr, true));
  router.merge(SignIn::routes(std::make_shared<SignIn>(std::move(token), runtime->clock())));
  if (observer) {
    router.layer([observer = std::move(observer)](http::Request request, http::Next next) {
      observer(request.method(), request.path());
      return passed_on(std::move(request), std::move(next));
    });
  }
  co_return router;
}

}  // namespace

std::filesystem::path Service::bucket_path(const std::filesystem::path& data) {
  return data / "workspaces" / "demo" / "zarno.db";
}

Result<Service> Service::start(async::Runtime& runtime, Options options) {
  const auto path = bucket_path(options.data);
  TRY(make_directory(path.parent_path()));
  const bool seeded = TRY(runtime.block_on(seed_if_missing(path.string(), options.scale)));

  // The router names the port, so it is bound before the listener has one.
  auto server = TRY(
      http::Server::start(runtime, http::Router(), http::Server::Options{.port = options.port}));
  auto router = TRY(runtime.block_on(service_router(path.string(), std::move(options.token),
                                                    server.port(), std::move(options.observer))));
  server.set_router(std::move(router));
  return Service(std::move(server), seeded);
}

}  // namespace zarno::demo_service
