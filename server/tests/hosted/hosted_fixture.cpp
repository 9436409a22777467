/*
 * Builds a hosted server in memory and drives it without a socket: requests go straight into the
 * router and run on the fixture's own runtime while the calling thread waits. Sign-in uses one
 * shared secret, which the constructor gives the server and the header builder puts into each
 * token. The account helpers combine real requests with direct registry access, and a person must
 * have signed up before their workspace can be used in an invitation.
 */
#include "server/tests/hosted/hosted_fixture.hpp"

#include <format>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"

namespace zarno::server::testing {

// Members are built in declaration order, and this relies on it: the registry file needs the
// folder, the hosted state needs the runtime, and the routes are made by a task that runs on that
// runtime and takes the hosted state.
HostedFixture::HostedFixture(std::optional<api::EmailConfig> email)
    : runtime_({.name = "hosted-test", .threads = 2}),
      hosted_(std::make_shared<Hosted>(dir_.path(),
                                       must(Registry::open((dir_ / "directory.db").string())),
                                       runtime_, mock_batch_writer())),
      router_(must(runtime_.block_on(
          api::routes(hosted_,
                      api::Config{.api = api::ApiConfig{.mode = api::ApiMode::dev,
                                                        .local_token = std::string(kHostedSecret),
                                                        .issuer = "https://sign-in.test",
                                                        .client_id = "zarno-web"},
                                  .email = std::move(email)},
                      nullptr, false)))) {}

http::Headers HostedFixture::as(std::string_view email, std::optional<std::string_view> workspace,
                                std::optional<std::string_view> client) {
  http::Headers headers;
  headers.set("authorization", std::format("Bearer {}", api::LocalTokenAuth::person_token(
                                                            kHostedSecret, email, client)));
  if (workspace) headers.set("zarno-workspace", std::string(*workspace));
  return headers;
}

http::Response HostedFixture::call(std::string method, std::string target, http::Headers headers,
                                   std::string body) {
  if (!body.empty() && !headers.get("content-type")) {
    headers.set("content-type", "application/json");
  }
  return runtime_.block_on(
      [](const http::Router& router, http::Request request) -> http::Task<http::Response> {
        // The router and the request are parameters, not captures, so the coroutine frame keeps
        // them after the temporary lambda is gone.
        co_return co_await http::buffered(co_await router.dispatch(std::move(request)));
      }(router_, http::Request(std::move(method), std::move(target), std::move(headers),
                               std::move(body))));
}

std::string HostedFixture::signed_up(std::string_view email) {
  // The request matters for its effect: after it the registry lists a workspace this person owns.
  const auto answer = call("GET", "/workspaces", as(email));
  EXPECT_EQ(answer.status(), 200) << answer.body();
  const auto id = person(email);
  const auto owned = must(hosted_->registry()->owned(id));
  EXPECT_FALSE(owned.empty());
  return owned.empty() ? std::string() : owned.front().first;
}

std::string HostedFixture::person(std::string_view email) {
  return must(hosted_->registry()->connection().one<std::string>(
      "SELECT id FROM people WHERE email = ?1", email));
}

void HostedFixture::invite(std::string_view workspace, std::string_view email, Role role) {
  must(hosted_->registry()->add_person(workspace, email, role));
}

}  // namespace zarno::server::testing
