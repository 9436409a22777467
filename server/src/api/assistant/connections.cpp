#include "server/src/api/assistant/connections.hpp"

#include <algorithm>
#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/records.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/hosted.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server::api {
namespace {

// The request's accounts, each one the workspace has under exactly that name.
ApiResult<void> known_accounts(const Workspace& workspace, const std::vector<std::string>& asked) {
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket).error());
  auto accounts = bucket->list_accounts();
  if (!accounts) return std::unexpected(ApiError::internal(accounts.error()));
  for (const auto& name : asked) {
    if (!std::ranges::contains(*accounts, name, &AccountRecord::name)) {
      return std::unexpected(
          ApiError::bad_request(std::format("unknown account {}", quoted(name))));
    }
  }
  return {};
}

}  // namespace

ApiError no_assistants() {
  return ApiError{404, "this server has no connected assistants", {}, {}};
}
ApiError unknown_client() { return ApiError{404, "unknown assistant connection", {}, {}}; }

http::Task<http::Response> list_assistants(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto list = member->hosted->registry()->assistants(member->person);
  if (!list) co_return ApiError::internal(list.error()).into_response();
  co_return http::Response::json(AssistantsResponse{*std::move(list)});
}

http::Task<http::Response> save_assistant(ApiState, http::Request request) {
  auto workspace = request_workspace(request);
  if (!workspace) co_return http::rejection_response(workspace.error());
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = request.required_param("client");
  if (!client) co_return http::rejection_response(client.error());
  auto body = read_body<AssistantRequest>(request);
  if (!body) co_return body.error().into_response();
  const std::string name(text::trim(body->name));
  if (name.empty()) co_return ApiError::bad_request("an assistant needs a name").into_response();
  if (body->accounts.empty()) {
    co_return ApiError::bad_request("an assistant needs at least one account").into_response();
  }
  auto known = co_await async::blocking([&] { return known_accounts(*workspace, body->accounts); });
  if (!known) co_return known.error().into_response();
  auto saved = member->hosted->registry()->save_assistant(member->person, *client, name,
                                                          body->accounts, now_ms());
  if (!saved) co_return ApiError::internal(saved.error()).into_response();
  co_return ok_response();
}

http::Task<http::Response> remove_assistant(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = request.required_param("client");
  if (!client) co_return http::rejection_response(client.error());
  auto removed = member->hosted->registry()->remove_assistant(member->person, *client);
  if (!removed) co_return ApiError::internal(removed.error()).into_response();
  co_return http::Response(204);
}

http::Task<http::Response> get_permissions(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = request.required_param("client");
  if (!client) co_return http::rejection_response(client.error());
  auto settings = member->hosted->registry()->assistant_permissions(member->person, *client);
  if (!settings) co_return ApiError::internal(settings.error()).into_response();
  if (!*settings) co_return unknown_client().into_response();
  co_return http::Response::json(**settings);
}

http::Task<http::Response> set_permissions(ApiState, http::Request request) {
  auto settings = request.json<Permissions>();
  if (!settings) co_return http::rejection_response(settings.error());
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = request.required_param("client");
  if (!client) co_return http::rejection_response(client.error());
  auto stored =
      member->hosted->registry()->set_assistant_permissions(member->person, *client, *settings);
  if (!stored) co_return ApiError::internal(stored.error()).into_response();
  if (!*stored) co_return unknown_client().into_response();
  co_return http::Response::json(*settings);
}

}  // namespace zarno::server::api
