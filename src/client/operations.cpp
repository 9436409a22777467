#include <format>

#include "src/client/client.hpp"

// The named operations: each fixes the method, the path, the body and the reply type of one
// request, and whether it is forced to the hosted service.
namespace zarno::client {

using server::api::OkResponse;
using server::api::ThreadResponse;

async::Task<ApiResult<AccountsResponse>> Client::accounts() const {
  return request<AccountsResponse>("/accounts", Method::get);
}

async::Task<ApiResult<std::vector<server::action::QueuedAction>>> Client::actions() const {
  return request<std::vector<server::action::QueuedAction>>("/actions", Method::get);
}

async::Task<ApiResult<std::map<std::string, server::ViewCounts>>> Client::all_view_counts() const {
  return request<std::map<std::string, server::ViewCounts>>("/workflow/counts", Method::get);
}

async::Task<ApiResult<ApplyRuleResponse>> Client::apply_rule(std::string rule,
                                                             ApplyRuleRequest request) const {
  return json<ApplyRuleResponse>(Method::post, std::format("/rules/{}/apply", percent_encode(rule)),
                                 request, true);
}

async::Task<ApiResult<std::vector<AssistantActivity>>> Client::assistant_activity(
    std::uint64_t limit, std::uint64_t offset, std::optional<std::string> client) const {
  auto path = std::format("/assistant-activity?limit={}&offset={}", limit, offset);
  if (client) path += std::format("&client={}", percent_encode(*client));
  return request<std::vector<AssistantActivity>>(std::move(path), Method::get, std::nullopt, true);
}

async::Task<ApiResult<std::map<std::string, std::string>>> Client::assistant_permissions(
    std::string client) const {
  return request<std::map<std::string, std::string>>(
      std::format("/assistants/{}/permissions", percent_encode(client)), Method::get, std::nullopt,
      true);
}

async::Task<ApiResult<server::bucket::Rule>> Client::create_rule(text::RuleRequest request) const {
  return json<server::bucket::Rule>(Method::post, "/rules", request, true);
}

async::Task<ApiResult<OkResponse>> Client::delete_rule(std::string rule) const {
  return request<OkResponse>(std::format("/rules/{}", percent_encode(rule)), Method::del,
                             std::nullopt, true);
}

async::Task<ApiResult<std::vector<server::bucket::Draft>>> Client::drafts() const {
  return request<std::vector<server::bucket::Draft>>("/drafts", Method::get);
}

async::Task<ApiResult<OkResponse>> Client::drop_draft(std::string draft) const {
  return request<OkResponse>(std::format("/drafts/{}", percent_encode(draft)), Method::del);
}

async::Task<ApiResult<ThreadResponse>> Client::hydrate_thread(std::string thread) const {
  return request<ThreadResponse>(std::format("/threads/{}/bodies", percent_encode(thread)),
                                 Method::post, json::Object());
}

async::Task<ApiResult<IdentitiesResponse>> Client::identities() const {
  return request<IdentitiesResponse>("/identities", Method::get);
}

// The whole conversation: a seen request without message ids is the empty object.
async::Task<ApiResult<OkResponse>> Client::mark_thread_seen(std::string thread) const {
  return request<OkResponse>(std::format("/threads/{}/seen", percent_encode(thread)), Method::post,
                             json::Object());
}

async::Task<ApiResult<server::api::MessageDetailResponse>> Client::message(
    std::string message) const {
  return request<server::api::MessageDetailResponse>(
      std::format("/messages/{}", percent_encode(message)), Method::get);
}

async::Task<ApiResult<OkResponse>> Client::move_to_state(server::api::StateRequest request) const {
  return json<OkResponse>(Method::post, "/state", request);
}

async::Task<ApiResult<Binary>> Client::part(std::string message, std::string part) const {
  return request<Binary>(
      std::format("/messages/{}/attachments/{}", percent_encode(message), percent_encode(part)),
      Method::get, std::nullopt, false, true);
}

async::Task<ApiResult<Empty>> Client::remove_assistant(std::string client) const {
  return request<Empty>(std::format("/assistants/{}", percent_encode(client)), Method::del,
                        std::nullopt, true);
}

async::Task<ApiResult<server::bucket::Rule>> Client::replace_rule(std::string rule,
                                                                  text::RuleRequest request) const {
  return json<server::bucket::Rule>(Method::put, std::format("/rules/{}", percent_encode(rule)),
                                    request, true);
}

async::Task<ApiResult<std::vector<server::bucket::Rule>>> Client::rules() const {
  return request<std::vector<server::bucket::Rule>>("/rules", Method::get);
}

async::Task<ApiResult<server::bucket::Settings>> Client::settings() const {
  return request<server::bucket::Settings>("/settings", Method::get);
}

async::Task<ApiResult<std::optional<std::string>>> Client::start_space() const {
  auto settings =
      co_await request<server::bucket::Settings>("/settings", Method::get, std::nullopt, true);
  if (!settings) co_return std::unexpected(std::move(settings).error());
  co_return std::move(settings->start_space);
}

async::Task<ApiResult<server::SyncSnapshot>> Client::sync() const {
  return request<server::SyncSnapshot>("/sync", Method::get);
}

async::Task<ApiResult<ThreadResponse>> Client::thread(std::string thread) const {
  return request<ThreadResponse>(std::format("/threads/{}", percent_encode(thread)), Method::get);
}

async::Task<ApiResult<server::bucket::Settings>> Client::update_settings(json::Value prefs) const {
  json::Object body;
  body["prefs"] = std::move(prefs);
  return request<server::bucket::Settings>("/settings", Method::put, json::Value(std::move(body)),
                                           true);
}

async::Task<ApiResult<WriteBackResponse>> Client::write_back(std::string message, std::string verb,
                                                             CommitRequest request) const {
  return json<WriteBackResponse>(
      Method::post, std::format("/messages/{}/{}", percent_encode(message), verb), request);
}

}  // namespace zarno::client
