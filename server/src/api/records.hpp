#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/api/member.hpp"

namespace zarno::server::api {

// The generic success reply of the change endpoints; each endpoint says what "ok" means.
struct OkResponse {
  bool ok = false;

  bool operator==(const OkResponse&) const = default;

  static constexpr auto fields = json::fields(json::field("ok", &OkResponse::ok));
};

// The reply of the demo reset. A reset starts the workspace's replica on a new history, which
// copies that mirror it never follow; the notice says so to whoever reset it.
struct DemoResetResponse {
  bool ok = false;
  std::string notice;

  static constexpr auto fields = json::fields(json::field("ok", &DemoResetResponse::ok),
                                              json::field("notice", &DemoResetResponse::notice));
};

// The reply of the health endpoint.
struct HealthResponse {
  std::string status = "ok";

  static constexpr auto fields = json::fields(json::field("status", &HealthResponse::status));
};

// The current note of a conversation; "text" is null when it has none.
struct NoteVersion {
  std::optional<std::string> text;
  std::string version;

  static constexpr std::string_view conflict_name = "VersionConflict_for_NoteVersion";
  static constexpr auto fields = json::fields(json::field("text", &NoteVersion::text),
                                              json::field("version", &NoteVersion::version));
};

// The current name of a conversation; "name" is null when it has none.
struct NameVersion {
  std::optional<std::string> name;
  std::string version;

  static constexpr std::string_view conflict_name = "VersionConflict_for_NameVersion";
  static constexpr auto fields = json::fields(json::field("name", &NameVersion::name),
                                              json::field("version", &NameVersion::version));
};

// The 409 reply of an endpoint that changes a versioned text from a stale base version, with what
// stands there now (a NoteVersion or a NameVersion).
template <class Current>
struct VersionConflictOf {
  std::string code;
  std::string error;
  Current current;

  static constexpr auto fields = json::fields(json::field("code", &VersionConflictOf::code),
                                              json::field("error", &VersionConflictOf::error),
                                              json::field("current", &VersionConflictOf::current))
                                     .named(Current::conflict_name);
};

// What a client needs to start a sign-in with this server. The issuer and client id are empty
// when none is configured.
struct AuthConfigResponse {
  std::string issuer;
  std::string client_id;
  std::vector<std::string> scopes = {"openid", "email", "profile"};

  static constexpr auto fields =
      json::fields(json::field("issuer", &AuthConfigResponse::issuer),
                   json::field("client_id", &AuthConfigResponse::client_id),
                   json::field("scopes", &AuthConfigResponse::scopes));
};

// The protected-resource document that tells an assistant where to sign in for this server.
struct ResourceMetadata {
  std::string resource;
  std::vector<std::string> authorization_servers;
  std::vector<std::string> scopes_supported = {"openid", "profile", "email", "offline_access"};
  std::vector<std::string> bearer_methods_supported = {"header"};

  static constexpr auto fields = json::fields(
      json::field("resource", &ResourceMetadata::resource),
      json::field("authorization_servers", &ResourceMetadata::authorization_servers),
      json::field("scopes_supported", &ResourceMetadata::scopes_supported),
      json::field("bearer_methods_supported", &ResourceMetadata::bearer_methods_supported));
};

// The workspaces of the signed-in person. "single_workspace" is written only when set: a server
// that keeps one workspace says so instead of listing it.
struct WorkspacesResponse {
  std::vector<MemberOf> workspaces;
  std::optional<bool> single_workspace;

  static constexpr auto fields = json::fields(
      json::field("workspaces", &WorkspacesResponse::workspaces),
      json::field("single_workspace", &WorkspacesResponse::single_workspace).omit_empty());
};

}  // namespace zarno::server::api
