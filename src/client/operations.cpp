/*
 * Turns named operations into single requests with typed replies. Text ids in a path go through
 * percent_encode, so an id holding "/" stays one segment. Operations without a body, or with a
 * hand-made one, call request; those given a request record or a map call json, which sends it as
 * the body. The flag after the body forces the hosted service, as for rule, account, view and
 * space edits, while reads such as threads and drafts do not force it. A failure comes back inside
 * the ApiResult.
 */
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

// The rule is named by the path and the request record travels as the body. Applying is forced to
// the hosted service, while the list from rules() is not.
async::Task<ApiResult<ApplyRuleResponse>> Client::apply_rule(std::string rule,
                                                             ApplyRuleRequest request) const {
  return json<ApplyRuleResponse>(Method::post, std::format("/rules/{}/apply", percent_encode(rule)),
                                 request, true);
}

async::Task<ApiResult<std::vector<AssistantActivity>>> Client::assistant_activity(
    std::uint64_t limit, std::uint64_t offset, std::optional<std::string> client) const {
  // With limit 20, offset 40 and client "a b" the path becomes
  // "/assistant-activity?limit=20&offset=40&client=a%20b". Without a client the parameter is left
  // out altogether.
  auto path = std::format("/assistant-activity?limit={}&offset={}", limit, offset);
  if (client) path += std::format("&client={}", percent_encode(*client));
  return request<std::vector<AssistantActivity>>(std::move(path), Method::get, std::nullopt, true);
}

// Reads the path that set_assistant_permissions writes, and both take the reply as a map of
// strings, so the two have to change together.
async::Task<ApiResult<std::map<std::string, std::string>>> Client::assistant_permissions(
    std::string client) const {
  return request<std::map<std::string, std::string>>(
      std::format("/assistants/{}/permissions", percent_encode(client)), Method::get, std::nullopt,
      true);
}

async::Task<ApiResult<server::bucket::Rule>> Client::create_rule(text::RuleRequest request) const {
  return json<server::bucket::Rule>(Method::post, "/rules", request, true);
}

// The service has to answer 200 with an OkResponse: accepted() takes a 204 for a DELETE only on
// "/me" and below "/assistants/".
async::Task<ApiResult<OkResponse>> Client::delete_rule(std::string rule) const {
  return request<OkResponse>(std::format("/rules/{}", percent_encode(rule)), Method::del,
                             std::nullopt, true);
}

async::Task<ApiResult<std::vector<server::bucket::Draft>>> Client::drafts() const {
  return request<std::vector<server::bucket::Draft>>("/drafts", Method::get);
}

// Unlike the deletions of rules, accounts and identities, this one is not forced to the hosted
// service.
async::Task<ApiResult<OkResponse>> Client::drop_draft(std::string draft) const {
  return request<OkResponse>(std::format("/drafts/{}", percent_encode(draft)), Method::del);
}

// A POST with nothing to say still sends the empty object as its body. The reply is read as the
// same ThreadResponse that thread() gives.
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

// The path is fixed, so whatever tells what to change has to be in the request record.
async::Task<ApiResult<OkResponse>> Client::move_to_state(server::api::StateRequest request) const {
  return json<OkResponse>(Method::post, "/state", request);
}

// The two flags at the end stand for the road and the kind of reply: not forced to the hosted
// service, but binary. With the binary flag, reply_value does not parse the body as JSON text, and
// the value it passes on is read as a Binary record.
async::Task<ApiResult<Binary>> Client::part(std::string message, std::string part) const {
  return request<Binary>(
      std::format("/messages/{}/attachments/{}", percent_encode(message), percent_encode(part)),
      Method::get, std::nullopt, false, true);
}

// Read as Empty because a DELETE below "/assistants/" may be answered with 204, which accept()
// turns into a reply without a value.
async::Task<ApiResult<Empty>> Client::remove_assistant(std::string client) const {
  return request<Empty>(std::format("/assistants/{}", percent_encode(client)), Method::del,
                        std::nullopt, true);
}

// Takes the same RuleRequest as create_rule, but sends it with PUT to the path of an existing
// rule.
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

// Reads the same path as settings(), but forced to the hosted service, and keeps one field of the
// reply. The result has two layers: an error means that the read failed, an empty optional that
// the settings name no start space.
async::Task<ApiResult<std::optional<std::string>>> Client::start_space() const {
  auto settings =
      co_await request<server::bucket::Settings>("/settings", Method::get, std::nullopt, true);
  if (!settings) co_return std::unexpected(std::move(settings).error());
  co_return std::move(settings->start_space);
}

// This GET needs a 200; on the same path a 202 counts as success only for a POST.
async::Task<ApiResult<server::SyncSnapshot>> Client::sync() const {
  return request<server::SyncSnapshot>("/sync", Method::get);
}

async::Task<ApiResult<ThreadResponse>> Client::thread(std::string thread) const {
  return request<ThreadResponse>(std::format("/threads/{}", percent_encode(thread)), Method::get);
}

async::Task<ApiResult<server::bucket::Settings>> Client::update_settings(json::Value prefs) const {
  // The values go under the key "prefs", not at the top of the body, while the reply is read as a
  // whole settings record.
  json::Object body;
  body["prefs"] = std::move(prefs);
  return request<server::bucket::Settings>("/settings", Method::put, json::Value(std::move(body)),
                                           true);
}

// The verb becomes the last path segment just as given, so it has to be a word that needs no
// encoding: message "m1" and verb "v" give "/messages/m1/v".
async::Task<ApiResult<WriteBackResponse>> Client::write_back(std::string message, std::string verb,
                                                             CommitRequest request) const {
  return json<WriteBackResponse>(
      Method::post, std::format("/messages/{}/{}", percent_encode(message), verb), request);
}

// The settings window's configuration requests.

async::Task<ApiResult<server::api::PeopleResponse>> Client::invite_person(std::string email,
                                                                          std::string role) const {
  // No request record stands behind this body, so the keys "email" and "role" written here are the
  // names that go over the wire.
  json::Object body;
  body["email"] = email;
  body["role"] = role;
  return request<server::api::PeopleResponse>("/people", Method::post, json::Value(std::move(body)),
                                              true);
}

async::Task<ApiResult<server::api::PeopleResponse>> Client::change_role(std::string person,
                                                                        std::string role) const {
  // The person is named by the path, so the body holds the new role alone.
  json::Object body;
  body["role"] = role;
  return request<server::api::PeopleResponse>(std::format("/people/{}", percent_encode(person)),
                                              Method::patch, json::Value(std::move(body)), true);
}

async::Task<ApiResult<server::api::PeopleResponse>> Client::remove_person(
    std::string person) const {
  return request<server::api::PeopleResponse>(std::format("/people/{}", percent_encode(person)),
                                              Method::del, std::nullopt, true);
}

// Neither the path nor the body holds a workspace id, so which workspace gets the name is settled
// outside this operation.
async::Task<ApiResult<WorkspacesResponse>> Client::rename_workspace(std::string name) const {
  return json<WorkspacesResponse>(Method::patch, "/workspace",
                                  server::api::NameRequest{std::move(name)}, true);
}

async::Task<ApiResult<server::AccountResponse>> Client::create_account(
    server::api::CreateAccountRequest request) const {
  return json<server::AccountResponse>(Method::post, "/accounts", request, true);
}

async::Task<ApiResult<server::AccountResponse>> Client::patch_account(
    std::string name, server::api::PatchAccountRequest request) const {
  return json<server::AccountResponse>(
      Method::patch, std::format("/accounts/{}", percent_encode(name)), request, true);
}

async::Task<ApiResult<OkResponse>> Client::delete_account(std::string name) const {
  return request<OkResponse>(std::format("/accounts/{}", percent_encode(name)), Method::del,
                             std::nullopt, true);
}

// A new identity is posted below its account, whereas patch_identity and delete_identity reach it
// by its own id under "/identities".
async::Task<ApiResult<server::IdentityRecord>> Client::create_identity(
    std::string account, server::api::CreateIdentityRequest request) const {
  return json<server::IdentityRecord>(
      Method::post, std::format("/accounts/{}/identities", percent_encode(account)), request, true);
}

async::Task<ApiResult<server::IdentityRecord>> Client::patch_identity(
    std::string identity, server::api::PatchIdentityRequest request) const {
  return json<server::IdentityRecord>(
      Method::patch, std::format("/identities/{}", percent_encode(identity)), request, true);
}

async::Task<ApiResult<OkResponse>> Client::delete_identity(std::string identity) const {
  return request<OkResponse>(std::format("/identities/{}", percent_encode(identity)), Method::del,
                             std::nullopt, true);
}

async::Task<ApiResult<model::WorkflowResponse>> Client::add_view(
    server::api::ViewRequest request) const {
  return json<model::WorkflowResponse>(Method::post, "/views", request, true);
}

async::Task<ApiResult<model::WorkflowResponse>> Client::rename_view(
    std::string view, server::api::ViewRequest request) const {
  return json<model::WorkflowResponse>(
      Method::patch, std::format("/views/{}", percent_encode(view)), request, true);
}

// Reads a WorkflowResponse, as add_view and rename_view do, and not an OkResponse; a 204 without a
// body would therefore be refused.
async::Task<ApiResult<model::WorkflowResponse>> Client::delete_view(std::string view) const {
  return request<model::WorkflowResponse>(std::format("/views/{}", percent_encode(view)),
                                          Method::del, std::nullopt, true);
}

async::Task<ApiResult<model::WorkflowResponse>> Client::add_space(
    server::api::SpaceRequest request) const {
  return json<model::WorkflowResponse>(Method::post, "/spaces", request, true);
}

async::Task<ApiResult<model::WorkflowResponse>> Client::rename_space(
    std::string space, server::api::SpaceRequest request) const {
  return json<model::WorkflowResponse>(
      Method::patch, std::format("/spaces/{}", percent_encode(space)), request, true);
}

// As with views, adding, renaming and deleting a space share one reply type, so a caller can
// handle the three results alike.
async::Task<ApiResult<model::WorkflowResponse>> Client::delete_space(std::string space) const {
  return request<model::WorkflowResponse>(std::format("/spaces/{}", percent_encode(space)),
                                          Method::del, std::nullopt, true);
}

async::Task<ApiResult<server::StorageUsage>> Client::storage() const {
  return request<server::StorageUsage>("/storage", Method::get);
}

// The reply is the same StorageUsage record that storage() reads, so a caller can show it without
// a second request.
async::Task<ApiResult<server::StorageUsage>> Client::clear_bodies() const {
  return request<server::StorageUsage>("/storage/bodies/clear", Method::post, json::Object());
}

async::Task<ApiResult<server::StorageUsage>> Client::clear_attachments() const {
  return request<server::StorageUsage>("/storage/attachments/clear", Method::post, json::Object());
}

async::Task<ApiResult<AssistantsResponse>> Client::assistants() const {
  return request<AssistantsResponse>("/assistants", Method::get, std::nullopt, true);
}

// The map itself is the body, with no key around it.
async::Task<ApiResult<std::map<std::string, std::string>>> Client::set_assistant_permissions(
    std::string client, std::map<std::string, std::string> permissions) const {
  return json<std::map<std::string, std::string>>(
      Method::put, std::format("/assistants/{}/permissions", percent_encode(client)), permissions,
      true);
}

// The activity id is a number and needs no encoding: 7 gives "/assistant-activity/7/undo". The
// reply is read as one action record, not as a list.
async::Task<ApiResult<AssistantActivity>> Client::undo_activity(std::int64_t activity) const {
  return request<AssistantActivity>(std::format("/assistant-activity/{}/undo", activity),
                                    Method::post, json::Object(), true);
}

}  // namespace zarno::client
