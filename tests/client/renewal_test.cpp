/*
 * Runs a workspace list call that must renew its access token first, against a loopback sign-in
 * provider answering with a chosen status. The provider has to start before the session is set,
 * because the session's issuer address needs its port. A 400 ends the session and cancels the
 * call, while a 502 keeps the session and reports the provider's answer. Either way the list
 * request itself is not sent.
 */
#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/http/response.hpp"
#include "platform/src/http/router.hpp"
#include "platform/src/http/server.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/workspaces/ids.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

// The workspace list with a sign-in about to expire, and a sign-in provider on a loopback socket
// that answers every renewal with `status`.
ApiResult<WorkspacesResponse> list_renewing_at(Desk& desk, int status) {
  // The provider has a runtime and thread of its own, so it can answer while desk.run waits for
  // the call.
  async::Runtime provider_runtime({.name = "provider", .threads = 1});
  http::Router router;
  router.route("POST", "/auth/oauth2/token",
               [status](http::Request) -> async::Task<http::Response> {
                 co_return http::Response::text(status, "no");
               });
  auto provider = must(http::Server::start(provider_runtime, std::move(router)));
  // The token has 1000 ms left, near enough to its end that the client renews before sending.
  must(desk.session->set(
      server::Session{.url = desk.base,
                      .issuer = std::format("http://127.0.0.1:{}", provider.port()),
                      .client_id = "desk",
                      .access = "old",
                      .refresh = "refresh",
                      .expires = server::now_ms() + 1000}));
  auto result = desk.run(desk.client().workspaces());
  provider.stop();
  return result;
}

TEST(Renewal, ARefusedRefreshTokenCancelsTheRequestAndAFailingProviderIsReported) {
  Desk refused;
  EXPECT_EQ(must_fail(list_renewing_at(refused, 400)), ApiError::Cancelled{});
  EXPECT_EQ(refused.session->current(), std::nullopt);
  EXPECT_TRUE(refused.sent.empty());

  Desk failing;
  EXPECT_EQ(must_fail(list_renewing_at(failing, 502)).text(),
            "sign-in renewal: the sign-in provider answered 502 Bad Gateway");
  // A provider that fails says nothing about the refresh token, so the old sign-in is kept.
  EXPECT_EQ(failing.session->current()->access, "old");
  EXPECT_TRUE(failing.sent.empty());
}

}  // namespace
}  // namespace zarno::client
