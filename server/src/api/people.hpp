#pragma once

#include <string>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"
#include "server/src/workspaces/directory_records.hpp"

// The people of a hosted workspace: listing them, inviting one by address, changing a role,
// removing one, and renaming the workspace. A workspace has one owner, who can be neither made
// nor demoted nor removed here. A server without a directory answers 404 "this server keeps no
// people". Handlers run on the request's task.
namespace zarno::server::api {

// The reply of every "/people" route: the workspace's people, owner first, and the caller.
struct PeopleResponse {
  std::vector<WorkspacePerson> people;
  std::string you;

  static constexpr auto fields = json::fields(
      json::field("people", &PeopleResponse::people),
      json::field("you", &PeopleResponse::you).described("The signed-in person, one of `people`."));
};

// The body of POST /people.
struct PersonRequest {
  std::string email;
  Role role = Role::viewer;

  static constexpr auto fields = json::fields(json::field("email", &PersonRequest::email),
                                              json::field("role", &PersonRequest::role))
                                     .described("`POST /people`.");
};

// The body of PATCH /people/{person}.
struct RoleRequest {
  Role role = Role::viewer;

  static constexpr auto fields =
      json::fields(json::field("role", &RoleRequest::role)).described("`PATCH /people/{person}`.");
};

// The body of PATCH /workspace.
struct NameRequest {
  std::string name;

  static constexpr auto fields =
      json::fields(json::field("name", &NameRequest::name)).described("`PATCH /workspace`.");
};

http::Task<http::Response> list_people(ApiState state, http::Request request);
// Invites the address with the role and mails the invitation; a person whose mail could not be
// sent stays invited (502).
http::Task<http::Response> invite_person(ApiState state, http::Request request);
http::Task<http::Response> change_role(ApiState state, http::Request request);
http::Task<http::Response> remove_person(ApiState state, http::Request request);
http::Task<http::Response> rename_workspace(ApiState state, http::Request request);

// The plain text of an invitation: who invited whom, as what, and how to join. Pure.
std::string invitation_text(std::string_view inviter, std::string_view invitee, Role role);

// Posts the invitation through the notice e-mail service. Fails with the key file's or the
// service's failure; an answer outside 2xx fails with its status and reason phrase.
http::Task<Result<void>> send_invitation(EmailConfig config, std::string inviter,
                                         std::string invitee, Role role);

}  // namespace zarno::server::api
