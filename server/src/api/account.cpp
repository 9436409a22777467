/*
 * Answers the routes about the server, its sign-in and the signed-in person. The handlers that
 * need a person first require an AuthContext, then separate a device from a hosted server, and
 * only then take Hosted out of the state and resolve the caller through account_caller. Results of
 * the registry pass through store_result, and the first failure becomes the answer.
 */
#include "server/src/api/account.hpp"

#include <algorithm>
#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/signed_in.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/hosted.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server::api {

http::Task<http::Response> healthz(ApiState, http::Request) {
  co_return http::Response::json(HealthResponse{});
}

http::Task<http::Response> get_auth_config(ApiState state, http::Request) {
  co_return http::Response::json(
      AuthConfigResponse{.issuer = state.issuer, .client_id = state.client_id});
}

namespace {

// The caller of an account route on a hosted server, once the route has let them through.
http::Task<ApiResult<Person>> account_caller(ApiState state, std::shared_ptr<Hosted> hosted,
                                             const http::Request& request) {
  // Dereferenced unchecked: a handler must have passed required<AuthContext>() before it calls
  // this.
  const auto context = *request.extensions().get<AuthContext>();
  auto person = CO_TRY(co_await signed_in(state, hosted, context, request.headers()));
  CO_TRY(permit_account_route(state, *hosted, context, person.id, request));
  co_return person;
}

// Removes the person's owned workspaces and then the person, recording the sign-in as deleted.
ApiResult<void> delete_account(Hosted& hosted, const Person& person, const std::string& sub) {
  auto owned = TRY(store_result(hosted.registry()->owned(person.id)));
  std::string blocking;
  // Every owned workspace is checked before the first one is purged, so a refusal changes nothing.
  // Someone who owns A alone and shares B and C gets a 409 naming "B, C", and A is still there.
  for (const auto& [id, name] : owned) {
    auto people = TRY(store_result(hosted.registry()->people(id)));
    const bool shared = std::ranges::any_of(
        people, [&](const WorkspacePerson& other) { return other.person != person.id; });
    if (shared) blocking += std::format("{}{}", blocking.empty() ? "" : ", ", name);
  }
  if (!blocking.empty()) {
    return std::unexpected(ApiError::conflict(std::format(
        "Remove the other people and open invitations from {} before deleting your account.",
        blocking)));
  }
  // The person goes last: if a purge fails, their record remains and the request can be made
  // again.
  for (const auto& [id, name] : owned) {
    TRY(store_result(hosted.purge_workspace(id)));
  }
  // The clock gives milliseconds and the registry is handed seconds.
  TRY(store_result(hosted.registry()->delete_person(person.id, sub, now_ms() / 1000)));
  return {};
}

}  // namespace

http::Task<http::Response> delete_me(ApiState state, http::Request request) {
  CO_TRY_ANSWER(request.extensions().required<AuthContext>());
  if (state.device() != nullptr) {
    co_return ApiError{404, "this server has no Zarno account", {}, {}}.into_response();
  }
  // std::get throws if the state holds the other alternative, so the device test above has to come
  // first.
  auto hosted = std::get<std::shared_ptr<Hosted>>(state.workspaces);
  auto person = CO_TRY_ANSWER(co_await account_caller(state, hosted, request));
  const auto sub = request.extensions().get<AuthContext>()->sub;
  // Capturing by reference works because this coroutine, which owns the captured values, stays
  // suspended until the blocking work is done.
  CO_TRY_ANSWER(co_await async::blocking([&] { return delete_account(*hosted, person, sub); }));
  co_return http::Response(204);
}

http::Task<http::Response> resource_metadata(ApiState state, http::Request) {
  if (!state.audience) {
    co_return ApiError{404, "this server has no MCP sign-in", {}, {}}.into_response();
  }
  co_return http::Response::json(ResourceMetadata{
      .resource = mcp_resource(*state.audience),
      .authorization_servers = {state.issuer},
  });
}

std::string mcp_resource(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  // "base//" and "base" both give "base/mcp", so a trailing slash in the configured audience does
  // not change the resource.
  return std::format("{}/mcp", base);
}

http::Task<http::Response> list_workspaces(ApiState state, http::Request request) {
  CO_TRY_ANSWER(request.extensions().required<AuthContext>());
  if (state.device() == nullptr) {
    auto hosted = std::get<std::shared_ptr<Hosted>>(state.workspaces);
    auto person = CO_TRY_ANSWER(co_await account_caller(state, hosted, request));
    auto memberships = CO_TRY_ANSWER(store_result(hosted->registry()->workspaces_of(person.id)));
    co_return http::Response::json(WorkspacesResponse{.workspaces = std::move(memberships)});
  }
  if (!state.demo)
    co_return ApiError{404, "this server keeps one workspace", {}, {}}.into_response();
  // The list stays empty in demo mode; single_workspace is what tells the client that there is
  // one.
  co_return http::Response::json(WorkspacesResponse{.workspaces = {}, .single_workspace = true});
}

}  // namespace zarno::server::api
