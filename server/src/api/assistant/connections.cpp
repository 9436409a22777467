/*
 * Serves the requests that list, save and remove a person's assistant connections, and those that
 * read or replace one connection's permissions. Each handler takes the Member from the request's
 * extensions, answers 404 when there is none, and then calls the registry under that member's
 * person. Saving alone also needs the selected workspace, because the accounts it is given must
 * exist there. CO_TRY_ANSWER ends a handler early with the response for a failure.
 */
#include "server/src/api/assistant/connections.hpp"

#include <algorithm>
#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/hosted.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server::api {
namespace {

// The request's accounts, each one the workspace has under exactly that name.
ApiResult<void> known_accounts(const Workspace& workspace, const std::vector<std::string>& asked) {
  auto bucket = TRY(open_bucket(workspace));
  auto accounts = TRY(store_result(bucket.list_accounts()));
  // Stops at the first name the workspace lacks: with accounts a and b, asking for a, c and d
  // reports only c. An empty list passes, so save_assistant has to refuse it beforehand.
  for (const auto& name : asked) {
    if (!std::ranges::contains(accounts, name, &AccountRecord::name)) {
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
  auto list = CO_TRY_ANSWER(store_result(member->hosted->registry()->assistants(member->person)));
  co_return http::Response::json(AssistantsResponse{std::move(list)});
}

http::Task<http::Response> save_assistant(ApiState, http::Request request) {
  // Resolved before the member check, so a workspace failure is answered ahead of the 404.
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = CO_TRY_ANSWER(request.required_param("client"));
  auto body = CO_TRY_ANSWER(read_body<AssistantRequest>(request));
  // The trimmed copy is both tested and stored, so a name of blanks counts as empty.
  const std::string name(text::trim(body.name));
  if (name.empty()) co_return ApiError::bad_request("an assistant needs a name").into_response();
  if (body.accounts.empty()) {
    co_return ApiError::bad_request("an assistant needs at least one account").into_response();
  }
  // Reading the bucket may block, so it runs through async::blocking. Capturing by reference works
  // because workspace and body stay in this suspended handler's frame until the check ends. The
  // registry is written only afterwards, so an unknown account leaves the connection as it was.
  CO_TRY_ANSWER(co_await async::blocking([&] { return known_accounts(workspace, body.accounts); }));
  CO_TRY_ANSWER(store_result(member->hosted->registry()->save_assistant(
      member->person, client, name, body.accounts, now_ms())));
  co_return ok_response();
}

http::Task<http::Response> remove_assistant(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = CO_TRY_ANSWER(request.required_param("client"));
  CO_TRY_ANSWER(store_result(member->hosted->registry()->remove_assistant(member->person, client)));
  co_return http::Response(204);
}

http::Task<http::Response> get_permissions(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = CO_TRY_ANSWER(request.required_param("client"));
  auto settings = CO_TRY_ANSWER(
      store_result(member->hosted->registry()->assistant_permissions(member->person, client)));
  // No settings means no such connection here, whereas permit_assistant falls back to default
  // Permissions.
  if (!settings) co_return unknown_client().into_response();
  co_return http::Response::json(*settings);
}

http::Task<http::Response> set_permissions(ApiState, http::Request request) {
  // The body is read first, so one that does not parse is refused even when there is no member.
  auto settings = CO_TRY_ANSWER(request.json<Permissions>());
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto client = CO_TRY_ANSWER(request.required_param("client"));
  auto stored = CO_TRY_ANSWER(store_result(
      member->hosted->registry()->set_assistant_permissions(member->person, client, settings)));
  if (!stored) co_return unknown_client().into_response();
  // Echoes the settings just sent; they are not read back from the registry.
  co_return http::Response::json(settings);
}

}  // namespace zarno::server::api
