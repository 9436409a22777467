#include "tools/demo-service/src/service.hpp"

#include <format>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/src/files.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/provider/real_provider.hpp"
#include "server/src/workspaces/data_folder.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/src/workspaces/write_drain.hpp"
#include "tools/demo-service/src/hosted_demo.hpp"
#include "tools/demo-service/src/sign_in.hpp"

namespace zarno::demo_service {
namespace {

// The bucket is not encrypted; the key only names the workspace to the store.
constexpr std::string_view kBucketKey = "demo";
constexpr std::string_view kClientId = "zarno-desktop";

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

// Every account's sends go by SMTP to the submission server, a JMAP account's too; its other
// operations still reach only the account's own (unreachable) server.
server::api::MailProviders submitting_to(Submission submission) {
  return [submission = std::move(submission)](const server::AccountRecord& account)
             -> Result<std::shared_ptr<server::provider::Provider>> {
    auto through = account;
    through.provider = server::ProviderKind::imap;
    through.smtp_host = submission.host;
    through.smtp_port = submission.port;
    return std::make_shared<server::provider::RealProvider>(std::move(through));
  };
}

// The rest of the chain, which the frame keeps alive for the whole request.
http::Task<http::Response> passed_on(http::Request request, http::Next next) {
  co_return co_await next(std::move(request));
}

// The mail API over the workspace with the sign-in stand-in merged in. The issuer is the
// service itself, so that a client reads from /auth/config where to sign in. No mail checks run
// here and no hosted service stands behind it; queued provider writes go to the mock provider, and
// so do sends unless the options name a submission server.
// What the service serves: the one demo workspace, or with `hosted` the hosted demo's directory,
// whose invitations go to the e-mail stand-in on the service itself.
async::Task<Result<http::Router>> service_router(std::string path, Options options,
                                                 std::uint16_t port) {
  auto* runtime = async::Runtime::current();
  const auto self = std::format("http://127.0.0.1:{}", port);
  std::optional<server::api::Workspaces> workspaces;
  std::optional<server::api::EmailConfig> email;
  std::string access_token = options.token;
  if (options.hosted) {
    workspaces.emplace(CO_TRY(co_await hosted_demo(*runtime, options.data, options.scale)));
    email = server::api::EmailConfig{.sender = "invitations@zarno.test",
                                     .key_file = CO_TRY(email_key_file(options.data)).string(),
                                     .service = self};
    access_token = person_token(options.token, kHostedPeople[0]);
  } else {
    workspaces.emplace(CO_TRY(server::Workspace::start(
        *runtime, std::move(path), std::string(kBucketKey),
        server::SyncControl(false, std::nullopt), server::mock_batch_writer())));
  }
  server::api::Config config{
      .api = server::api::ApiConfig{.mode = server::api::ApiMode::dev,
                                    .local_token = options.token,
                                    .issuer = self,
                                    .client_id = std::string(kClientId)},
      .email = std::move(email),
  };
  if (options.submission) config.providers = submitting_to(*options.submission);
  auto router = CO_TRY(
      co_await server::api::routes(*std::move(workspaces), std::move(config), nullptr, true));
  // The stand-in sign-in signs in whoever asks: it is the demo's only, and its routes answer
  // callers on this machine alone.
  router.merge(SignIn::routes(std::make_shared<SignIn>(std::move(access_token), runtime->clock())));
  if (options.hosted) router.merge(email_stand_in());
  auto observer = std::move(options.observer);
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
  bool seeded = false;
  TRY(server::protect_data_folder(options.data));
  auto folder = TRY(server::DataFolderLock::take(options.data));
  if (!options.hosted) {
    TRY(files::make_private_folder(path.parent_path()));
    seeded = TRY(runtime.block_on(seed_if_missing(path.string(), options.scale)));
  }

  const auto routes = [&](std::uint16_t port) {
    return runtime.block_on(service_router(path.string(), std::move(options), port));
  };
  // The router names the port. A named port may have clients waiting to reconnect, which must
  // never meet a listener without the routes (a device would take their 404 as a refusal of its
  // queued gestures), so the routes come first; a port the system picks is known to nobody
  // until it is bound, and gets its routes right after.
  if (options.port != 0) {
    auto router = TRY(routes(options.port));
    auto server = TRY(http::Server::start(runtime, std::move(router),
                                          http::Server::Options{.port = options.port}));
    return Service(std::move(folder), std::move(server), seeded);
  }
  auto server = TRY(http::Server::start(runtime, http::Router(), http::Server::Options{}));
  server.set_router(TRY(routes(server.port())));
  return Service(std::move(folder), std::move(server), seeded);
}

}  // namespace zarno::demo_service
