/*
 * Regenerates a demo workspace and takes in a message as new mail. Both endpoints act on the
 * workspace attached to the request, and receiving also announces what it stored.
 */
#include "server/src/api/demo_endpoints.hpp"

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kResetNotice =
    "The workspace starts a new history. Copies that mirrored it do not follow: each stops with "
    "\"remote replica epoch changed\" until its device signs out and in again, which makes it "
    "afresh.";

}  // namespace

http::Task<http::Response> reset(ApiState state, http::Request request) {
  // Checked before the workspace is looked up, so outside demo mode the answer is the same 404
  // whether or not a workspace is attached.
  if (!state.demo) co_return ApiError{404, "unknown route", {}, {}}.into_response();
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  CO_TRY_ANSWER(store_result(co_await demo::seed(workspace.bucket_path, workspace.bucket_key, {})));
  co_return http::Response::json(
      DemoResetResponse{.ok = true, .notice = std::string(kResetNotice)});
}

http::Task<http::Response> receive_demo(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  const auto& body = request.body();
  if (!body) co_return http::rejection_response(body.error());
  // Stands before the bucket is opened, so text that is not UTF-8 never reaches the store.
  if (!utf8::valid(*body)) {
    co_return http::Response::text(400, "the request body is not valid UTF-8 text");
  }
  auto stored = co_await async::blocking([&]() -> Result<std::vector<std::string>> {
    auto bucket = TRY(workspace.open());
    return demo::receive(bucket, *body);
  });
  // An unreadable message is the sender's matter and gets a 422; this test must precede the
  // general one, which would turn it into an internal error.
  if (!stored && stored.error().is(demo::ReceiveError::unreadable)) {
    co_return ApiError::coded(422, "message_unreadable", stored.error()).into_response();
  }
  if (!stored) co_return ApiError::internal(stored.error()).into_response();
  // An empty list means nothing new was stored: no arrival is announced, yet the answer is still
  // ok. The list is moved out, so it must not be used afterwards.
  if (!stored->empty()) workspace.sync_control.announce(Arrival{Arrival::Mail{*std::move(stored)}});
  co_return http::Response::json(OkResponse{.ok = true});
}

}  // namespace zarno::server::api
