/*
 * Builds the mail API's router from a table of route rows and the state its handlers share.
 * `routes` awaits the state, whose authenticator is made from the configuration, then hands it
 * with the table to `assemble`. There `group_router` binds the rows of each of three groups, which
 * get their layers and are merged into one router. The OpenAPI description is made from the merged
 * result, so it has to come after the merge.
 */
#include "server/src/api/router.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <map>
#include <vector>

#include "server/src/api/error.hpp"
#include "server/src/api/layers.hpp"
#include "server/src/api/openapi.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/provider/real_provider.hpp"

namespace zarno::server::api {
namespace {

// The providers that the configuration names, in demo mode too; otherwise, outside demo mode,
// each operation talks to the account's own server.
MailProviders providers_of(const Config& config, bool demo) {
  if (config.providers) return config.providers;
  if (demo) return {};
  return [](const AccountRecord& account) -> Result<std::shared_ptr<provider::Provider>> {
    return std::make_shared<provider::RealProvider>(account);
  };
}

http::Task<Result<ApiState>> state_of(Workspaces workspaces, Config config,
                                      std::shared_ptr<RemoteContent> remote, bool demo) {
  // Checked before the dereference below. `section` then refers into `config`, a by-value
  // parameter kept in the coroutine frame, so it stays valid across the await.
  if (!config.api) co_return fail("config is missing an [api] section");
  const ApiConfig& section = *config.api;
  auto authenticator = CO_TRY(co_await ActiveAuthenticator::from_config(section));
  ApiState state{
      .issuer = section.issuer.value_or(""),
      .client_id = section.client_id.value_or(""),
      .authenticator = std::move(authenticator),
      .audience = section.audience,
      .workspaces = std::move(workspaces),
      .email = config.email,
      .remote = std::move(remote),
      .demo = demo,
      .providers = providers_of(config, demo),
  };
  if (config.search_budget) state.search_budget = *config.search_budget;
  co_return state;
}

// The routes of one group, with an answer of 405 for the other methods of each of its paths. Those
// answers pass the group's layers like the handlers, so that a caller without a token learns no
// more than 401, and say in the API's error form which methods the path takes, as their "allow"
// header does, so that the problem kept for one tells why.
http::Router group_router(Group group, const ApiState& state, std::span<const RouteRow> rows) {
  // Static storage matters here: the refusal handlers below keep views of these names after the
  // function has returned.
  static constexpr std::array<std::string_view, 7> kMethods = {"GET",   "HEAD",   "POST",   "PUT",
                                                               "PATCH", "DELETE", "OPTIONS"};
  http::Router router;
  // `paths` keeps the order in which paths first appear, which the sorted map would lose. A path
  // enters both only through a row that is bound, so one whose rows are all skipped gets no 405
  // answers either.
  std::vector<std::string_view> paths;
  std::map<std::string_view, std::vector<std::string_view>> methods;
  for (const RouteRow& row : rows) {
    if (row.group != group || row.endpoint == nullptr || (row.demo && !state.demo)) continue;
    const Endpoint endpoint = row.endpoint;
    // The handler captures the state by value, so each route carries its own copy, while `meta`
    // points at the row itself.
    router.route(
        row.method, row.path,
        [endpoint, state](http::Request request) { return endpoint(state, std::move(request)); },
        {.meta = &row,
         .body_limit = row.body_limit,
         .reads_body = row.body != nullptr || row.raw_body,
         .streams = row.reply == Reply::event_stream});
    if (!methods.contains(row.path)) paths.push_back(row.path);
    methods[row.path].push_back(row.method);
  }
  if (group == Group::open) return router;
  for (const auto path : paths) {
    const auto& own = methods[path];
    // For a path bound for GET and POST, `allow` becomes "GET, POST" and then "GET, POST, HEAD",
    // and the loop below refuses PUT, PATCH, DELETE and OPTIONS.
    std::string allow;
    for (const auto method : own) allow += std::format("{}{}", allow.empty() ? "" : ", ", method);
    const bool gets = std::ranges::contains(own, "GET");
    if (gets) allow += ", HEAD";
    for (const auto method : kMethods) {
      if (std::ranges::contains(own, method) || (gets && method == "HEAD")) continue;
      router.route(
          method, path,
          [method, allow](http::Request) -> http::Task<http::Response> {
            auto refused =
                ApiError::coded(
                    405, "method_not_allowed",
                    std::format("{} is not allowed on this path, which takes {}", method, allow))
                    .into_response();
            refused.headers().set("allow", allow);
            co_return refused;
          },
          {.reads_body = false});
    }
  }
  return router;
}

}  // namespace

Result<http::Router> assemble(const ApiState& state, std::span<const RouteRow> rows) {
  // The account and workspace routers take their layers before the merge, so authentication is
  // attached to them and not to the open routes.
  auto workspace = group_router(Group::workspace, state, rows);
  workspace.layer(idempotency(state))
      .layer(select_workspace(state))
      .layer(authenticate(state))
      .layer(record_problems(state))
      .gate(signed_in(state));
  auto account = group_router(Group::account, state, rows);
  account.layer(authenticate(state)).layer(record_problems(state)).gate(signed_in(state));

  auto router = group_router(Group::open, state, rows);
  router.merge(account).merge(workspace);

  // A failure to describe the routes fails the whole assembly. The text sits behind a shared
  // pointer, so giving each request the document copies a pointer and not the text.
  openapi::Document document{std::make_shared<const std::string>(TRY(openapi::describe(router)))};
  router.layer([document](http::Request request, http::Next next) {
    request.extensions().insert(document);
    return next(std::move(request));
  });
  return router;
}

http::Task<Result<http::Router>> routes(Workspaces workspaces, Config config,
                                        std::shared_ptr<RemoteContent> remote, bool demo) {
  auto state = CO_TRY(co_await state_of(std::move(workspaces), config, std::move(remote), demo));
  co_return assemble(state, route_table());
}

}  // namespace zarno::server::api
