/*
 * Gives API tests a real workspace on a temporary bucket file and a way to send requests to a
 * router without a network. A test builds its routes from state(), dispatches through call(),
 * which blocks until the response is complete, and reads recorded failures with problems().
 * signed_in() and state() share one secret, so they must change together.
 */
#include "server/tests/api/api_fixture.hpp"

#include "platform/tests/support/results.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api::testing {

namespace {

// The workspace of a bucket file made in the folder, with its replica observer started.
Workspace started(async::Runtime& runtime, const TempDir& dir) {
  const auto path = (dir / "zarno.db").string();
  // Creates the file first; the returned bucket is dropped at the end of this statement, before
  // the workspace starts on the same path and key.
  must(Bucket::open(path, "key"));
  return must(Workspace::start(runtime, path, "key", SyncControl::device(), std::nullopt));
}

}  // namespace

// workspace_ is built from runtime_ and dir_, so both must be declared ahead of it in the class.
DeviceFixture::DeviceFixture()
    : runtime_({.name = "api-test", .threads = 2}), workspace_(started(runtime_, dir_)) {}

ApiState DeviceFixture::state(bool demo) const {
  return ApiState{
      .authenticator = ActiveAuthenticator(LocalTokenAuth{std::string(kSecret)}),
      .workspaces = workspace(),
      .demo = demo,
  };
}

http::Response DeviceFixture::call(const http::Router& router, http::Request request) {
  // The request is a coroutine parameter, not a capture, so it lives in the coroutine's frame
  // across suspensions. The router is held by reference, which is sound because block_on waits for
  // the end.
  return runtime_.block_on(
      [](const http::Router& router, http::Request request) -> http::Task<http::Response> {
        co_return co_await http::buffered(co_await router.dispatch(std::move(request)));
      }(router, std::move(request)));
}

http::Response DeviceFixture::call(const http::Router& router, std::string method,
                                   std::string target, http::Headers headers, std::string body) {
  return call(router, http::Request(std::move(method), std::move(target), std::move(headers),
                                    std::move(body)));
}

std::vector<ProblemRow> DeviceFixture::problems() const {
  auto bucket = must(workspace().open());
  // The type list must follow the selected columns in order; status and code are optional because
  // they may be NULL.
  return must(
      bucket.connection()
          .query<std::string, std::optional<std::int64_t>, std::optional<std::string>, std::string>(
              "SELECT place, status, code, reason FROM problems ORDER BY at"));
}

http::Headers signed_in(http::Headers more) {
  more.set("authorization", std::format("Bearer {}", kSecret));
  return more;
}

}  // namespace zarno::server::api::testing
