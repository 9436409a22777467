#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/src/json/record.hpp"

// The records of the hosted directory as its callers see them. Plain values.
namespace zarno::server {

// What a person may do in a workspace, from most to least.
enum class Role { owner, admin, user, viewer };

constexpr auto json_enumeration(Role) {
  return json::enumeration<Role>({{Role::owner, "owner"},
                                  {Role::admin, "admin"},
                                  {Role::user, "user"},
                                  {Role::viewer, "viewer"}})
      .described(
          "What a person may do in a workspace. The owner is an admin and the one the workspace "
          "belongs\n to; admins change everything, users everything but the workspace's Settings, "
          "viewers nothing.");
}

// The stored and written name of a role.
std::string_view role_name(Role role);
// The role of a stored name; nothing for any other text.
std::optional<Role> role_named(std::string_view name);

// A workspace a person is in.
struct MemberOf {
  std::string id;
  std::string name;
  Role role = Role::viewer;

  bool operator==(const MemberOf&) const = default;

  static constexpr auto fields =
      json::fields(json::field("id", &MemberOf::id), json::field("name", &MemberOf::name),
                   json::field("role", &MemberOf::role))
          .described("A workspace a person is in: its ID, its name and their role there.");
};

// A person as listed for a workspace: "invited" until their first sign-in, then "joined".
struct WorkspacePerson {
  std::string person;
  std::string email;
  Role role = Role::viewer;
  std::string state;

  bool operator==(const WorkspacePerson&) const = default;

  static constexpr auto fields =
      json::fields(json::field("person", &WorkspacePerson::person),
                   json::field("email", &WorkspacePerson::email),
                   json::field("role", &WorkspacePerson::role),
                   json::field("state", &WorkspacePerson::state)
                       .described("`invited` until their first sign-in, then `joined`."))
          .described(
              "A person in a workspace: who, their role, and whether they have signed in "
              "yet.");
};

// A person found by sign-in subject: the id and the stored status ("invited" or "active").
struct Person {
  std::string id;
  std::string status;

  bool operator==(const Person&) const = default;
};

// An address as the directory stores and compares it: trimmed of white space, in lower case.
std::string normalized_email(std::string_view email);

// The name of the first workspace of a person with this normalised address: its part before the
// "@" with its first letter in upper case, then "'s workspace".
std::string first_workspace_name(std::string_view email);

}  // namespace zarno::server
