/*
 * Serves the routes that list, invite, change and remove the people of a hosted workspace, and the
 * one that renames it. Each handler takes the caller's Member from the request's extensions, where
 * its absence means 404, and uses that member's registry and workspace for its store calls.
 * Refusals come before the write, and the routes for people then read the list again, so that the
 * reply shows what the store holds after the change.
 */
#include "server/src/api/people.hpp"

#include <algorithm>
#include <format>

#include "platform/src/files.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/http/wire.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/email/escape.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

ApiError no_people() { return ApiError{404, "this server keeps no people", {}, {}}; }
// The same 409 answers an attempt to make someone owner and an attempt to change or remove the
// owner.
ApiError one_owner() {
  return ApiError::coded(409, "owner", "A workspace has one owner, who stays its owner.");
}

ApiResult<PeopleResponse> people_of(const Member& member) {
  auto people = TRY(store_result(member.hosted->registry()->people(member.workspace)));
  return PeopleResponse{std::move(people), member.person};
}

// Has to run before `set_role` and `remove_person`. The person is looked up among this workspace's
// people only, so an id from elsewhere ends in 404 and never reaches the write.
ApiResult<void> not_the_owner(const Member& member, const std::string& person) {
  auto people = TRY(store_result(member.hosted->registry()->people(member.workspace)));
  const auto found = std::ranges::find(people, person, &WorkspacePerson::person);
  if (found == people.end()) {
    return std::unexpected(ApiError{404, std::format("unknown person {}", quoted(person)), {}, {}});
  }
  if (found->role == Role::owner) return std::unexpected(one_owner());
  return {};
}

// The return after the switch is reached only by a value that is none of the enumerators listed;
// without it the function would then run off its end, which is undefined.
std::string_view role_phrase(Role role) {
  switch (role) {
    case Role::owner: return "the owner";
    case Role::admin: return "an admin";
    case Role::user: return "a user";
    case Role::viewer: return "a viewer";
  }
  return "a viewer";
}

// The JSON body posted to the e-mail service. The field names are its keys, so renaming one
// changes what the service receives.
struct InvitationMail {
  std::string from;
  std::vector<std::string> to;
  std::string subject;
  std::string text;
  std::string html;

  static constexpr auto fields = json::fields(
      json::field("from", &InvitationMail::from), json::field("to", &InvitationMail::to),
      json::field("subject", &InvitationMail::subject), json::field("text", &InvitationMail::text),
      json::field("html", &InvitationMail::html));
};

// The invitee's address and role once they pass the checks that need no store.
ApiResult<PersonRequest> invitation_of(const http::Request& request) {
  auto body = TRY(read_body<PersonRequest>(request));
  if (body.role == Role::owner) return std::unexpected(one_owner());
  // Normalizing comes before the check and the return, so the spelling tested here is also the one
  // `inviter_of` compares, the store keeps and the mail is sent to.
  body.email = normalized_email(body.email);
  if (body.email.find('@') == std::string::npos) {
    return std::unexpected(ApiError::bad_request("email must be an email address"));
  }
  return body;
}

// The inviter's address, once the invitee is known not to be in the workspace yet.
ApiResult<std::string> inviter_of(const Member& member, const std::string& email) {
  auto registry = member.hosted->registry();
  auto people = TRY(store_result(registry->people(member.workspace)));
  // Compares with the stored addresses exactly, so `email` must already be normalized.
  if (std::ranges::contains(people, email, &WorkspacePerson::email)) {
    return std::unexpected(ApiError::coded(409, "already_member",
                                           std::format("{} is already in this workspace.", email)));
  }
  return store_result(registry->email_of(member.person));
}

}  // namespace

std::string invitation_text(std::string_view inviter, std::string_view invitee, Role role) {
  return std::format(
      "{} invited you to their Zarno workspace as {}. To join, sign in to Zarno with {}.", inviter,
      role_phrase(role), invitee);
}

// The arguments are taken by value because the coroutine suspends while it sends; its frame then
// owns them, where references could be left dangling.
http::Task<Result<void>> send_invitation(EmailConfig config, std::string inviter,
                                         std::string invitee, Role role) {
  // The key is read anew for each invitation, so a replaced key file counts from the next one
  // without a restart.
  auto key = CO_TRY(context(files::read(config.key_file), "read " + config.key_file));
  // A view into `config`, which lives in the coroutine's frame. The loop drops all trailing
  // slashes, so that a service ending in "/v1//" gives "/v1/emails".
  std::string_view base = config.service;
  while (base.ends_with('/')) base.remove_suffix(1);
  auto url = CO_TRY(http::Url::parse(std::format("{}/emails", base)));
  const auto text = invitation_text(inviter, invitee, role);
  http::Headers headers;
  // Trimming removes the newline a key file often ends with, which may not stand in a header
  // value.
  headers.set("authorization", std::format("Bearer {}", text::trim(key)));
  headers.set("content-type", "application/json");
  http::client::Client client;
  // The same text goes out twice, plain and as HTML. Only the HTML copy is escaped, as the
  // addresses in it would otherwise be read as markup.
  auto response = CO_TRY(co_await client.send(
      http::client::Request{.method = "POST",
                            .url = std::move(url),
                            .headers = std::move(headers),
                            .body = json::write(InvitationMail{
                                .from = config.sender,
                                .to = {invitee},
                                .subject = std::format("{} invited you to Zarno", inviter),
                                .text = text,
                                .html = std::format("<p>{}</p>", email::escape(text)),
                            })}));
  // An answer that arrives is not yet a success: a 404, for example, becomes "the e-mail service
  // answered 404 Not Found".
  if (response.status() < 200 || response.status() > 299) {
    co_return fail(std::format("the e-mail service answered {} {}", response.status(),
                               http::reason_phrase(response.status())));
  }
  co_return Result<void>{};
}

http::Task<http::Response> list_people(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_people().into_response();
  co_return answer(people_of(*member));
}

// The order of steps decides the answer: the body is checked first, then membership, then whether
// mail is set up, and only then is anything stored or sent.
http::Task<http::Response> invite_person(ApiState state, http::Request request) {
  // The pointer stays good across the awaits below because the request is a by-value parameter,
  // kept in the coroutine's frame.
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_people().into_response();
  auto invitation = CO_TRY_ANSWER(invitation_of(request));
  auto inviter = CO_TRY_ANSWER(inviter_of(*member, invitation.email));
  // Tested before `add_person`, so that a server without e-mail settings adds nobody. A bad
  // address or an existing member still gets its own error there.
  if (!state.email) {
    co_return ApiError::coded(503, "email_unavailable", "This server cannot send invitations.")
        .into_response();
  }
  // Stored before mailing, so that no one is told of an invitation the store refused. Nothing
  // undoes this write when the mail fails.
  CO_TRY_ANSWER(store_result(member->hosted->registry()->add_person(
      member->workspace, invitation.email, invitation.role)));
  auto sent = co_await send_invitation(*state.email, inviter, invitation.email, invitation.role);
  if (!sent) {
    co_return ApiError{
        502, std::format("the invitation email could not be sent: {}", sent.error().full()), {}, {}}
        .into_response();
  }
  co_return answer(people_of(*member));
}

http::Task<http::Response> change_role(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_people().into_response();
  auto person = CO_TRY_ANSWER(request.required_param("person"));
  auto body = CO_TRY_ANSWER(read_body<RoleRequest>(request));
  // Refused before the registry is read, so asking for the owner role gives 409 even when the
  // person is unknown.
  if (body.role == Role::owner) co_return one_owner().into_response();
  CO_TRY_ANSWER(not_the_owner(*member, person));
  CO_TRY_ANSWER(
      store_result(member->hosted->registry()->set_role(person, member->workspace, body.role)));
  co_return answer(people_of(*member));
}

http::Task<http::Response> remove_person(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_people().into_response();
  auto person = CO_TRY_ANSWER(request.required_param("person"));
  CO_TRY_ANSWER(not_the_owner(*member, person));
  CO_TRY_ANSWER(store_result(member->hosted->registry()->remove_person(person, member->workspace)));
  co_return answer(people_of(*member));
}

http::Task<http::Response> rename_workspace(ApiState, http::Request request) {
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_people().into_response();
  auto body = CO_TRY_ANSWER(read_body<NameRequest>(request));
  // A name made only of white space trims to nothing and is refused below; otherwise the trimmed
  // form is stored.
  const auto name = text::trim(body.name);
  if (name.empty()) co_return ApiError::bad_request("name must not be empty").into_response();
  auto registry = member->hosted->registry();
  CO_TRY_ANSWER(store_result(registry->rename_workspace(member->workspace, name)));
  // Read after the rename, so the caller's list of workspaces already carries the new name.
  auto memberships = CO_TRY_ANSWER(store_result(registry->workspaces_of(member->person)));
  co_return http::Response::json(WorkspacesResponse{.workspaces = std::move(memberships)});
}

}  // namespace zarno::server::api
