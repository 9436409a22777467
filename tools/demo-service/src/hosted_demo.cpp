/*
 * Prepares the data of the hosted demo under one directory. hosted_demo opens the registry, has
 * populate fill it when it holds no people, then hands it to a shared Hosted and runs seed_missing
 * for each active workspace. People and buckets that exist already are kept, so a restart carries
 * on from the earlier state.
 */
#include "tools/demo-service/src/hosted_demo.hpp"

#include <format>
#include <system_error>

#include "platform/src/files.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/demo/demo.hpp"

namespace zarno::demo_service {
namespace {

// Ada's and Bo's workspaces, and who else is in each.
Result<void> populate(server::Registry& registry) {
  for (const auto email : kHostedPeople) TRY(registry.invite(email));
  // Both lists are read before add_person shares anything, so front() is the person's own
  // workspace. Read afterwards, it could be the other person's.
  const auto ada = TRY(registry.workspaces_of(TRY(registry.connection().one<std::string>(
      "SELECT id FROM people WHERE email = ?1", kHostedPeople[0]))));
  const auto bo = TRY(registry.workspaces_of(TRY(registry.connection().one<std::string>(
      "SELECT id FROM people WHERE email = ?1", kHostedPeople[1]))));
  TRY(registry.add_person(ada.front().id, kHostedPeople[1], server::Role::user));
  TRY(registry.add_person(bo.front().id, kHostedPeople[0], server::Role::viewer));
  return {};
}

async::Task<Result<void>> seed_missing(std::string path, std::string key,
                                       std::optional<std::uint64_t> scale) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) co_return Result<void>{};
  CO_TRY(context(files::make_private_folder(std::filesystem::path(path).parent_path()),
                 "create the folder of a hosted workspace"));
  auto seeded = co_await server::demo::seed(path, std::move(key), scale);
  if (!seeded) {
    // The -wal and -shm files are SQLite's companions to the database. A half-seeded bucket left
    // here would pass the exists check at the next start and never be filled. Errors of the
    // removal are dropped, so that the seeding error is the one reported.
    for (const auto* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, error);
    co_return fail(std::move(seeded).error().context("seed a hosted workspace"));
  }
  co_return Result<void>{};
}

}  // namespace

std::string person_token(std::string_view token, std::string_view email) {
  return server::api::LocalTokenAuth::person_token(token, email);
}

async::Task<Result<std::shared_ptr<server::Hosted>>> hosted_demo(
    async::Runtime& runtime, std::filesystem::path data, std::optional<std::uint64_t> scale) {
  CO_TRY(files::make_private_folder(data));
  auto registry = CO_TRY(server::Registry::open((data / "directory.db").string()));
  if (!CO_TRY(registry.connection().one<bool>("SELECT EXISTS (SELECT 1 FROM people)"))) {
    CO_TRY(populate(registry));
  }
  // Read now because the registry is moved into Hosted below and can't be queried through this
  // variable afterwards.
  const auto workspaces = CO_TRY(registry.connection().query<std::string, std::string>(
      "SELECT id, key FROM workspaces WHERE status = 'active' ORDER BY id"));
  auto hosted = std::make_shared<server::Hosted>(data, std::move(registry), runtime,
                                                 server::mock_batch_writer());
  for (const auto& [id, key] : workspaces) {
    // Buckets are seeded one after another, before the directory is returned to be served. When
    // one fails, those already seeded stay and are skipped next time.
    CO_TRY(co_await seed_missing((hosted->folder(id) / "zarno.db").string(), key, scale));
  }
  co_return hosted;
}

http::Router email_stand_in() {
  http::Router router;
  router.route("POST", "/emails", [](http::Request) -> http::Task<http::Response> {
    co_return http::Response::json(json::Value(json::Object{{"id", "sent"}}));
  });
  return router;
}

Result<std::filesystem::path> email_key_file(const std::filesystem::path& data) {
  auto path = data / "email-key";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) TRY(files::write_atomic(path, "stand-in\n"));
  return path;
}

}  // namespace zarno::demo_service
