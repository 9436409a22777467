#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "platform/src/error.hpp"
#include "platform/src/http/router.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// What the router reads of the server configuration: its [api] section and the notice e-mail
// settings. Everything else in the configuration is another module's. `providers` is how the
// router reaches real accounts outside demo mode; left empty, every operation gets the account's
// own `RealProvider`.
struct Config {
  std::optional<ApiConfig> api;
  std::optional<EmailConfig> email;
  MailProviders providers;
  // How long the reading of one search may take, when not the state's own.
  std::optional<std::chrono::nanoseconds> search_budget;
};

// The finished router of the mail API for these workspaces: every route of the table that has a
// handler, each under its group's layers, the state attached and the OpenAPI document built once.
// The demo routes are bound only with `demo`, which also sends through the mock provider and
// reaches no real one, unless the configuration names providers. Fails on a configuration without
// an [api] section or with one that its mode cannot build an authenticator from. Runs on the
// caller's task; the router may then be dispatched from any thread.
http::Task<Result<http::Router>> routes(Workspaces workspaces, Config config,
                                        std::shared_ptr<RemoteContent> remote, bool demo);

// The router of these rows over the state: what `routes` builds from the route table once the
// state is made. The rows must outlive the router.
Result<http::Router> assemble(const ApiState& state, std::span<const RouteRow> rows);

}  // namespace zarno::server::api
