#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/core/runtime/owner.hpp"
#include "ravu/core/security/matching.hpp"
#include "ravu/core/security/scopes.hpp"

namespace ravu::security {

// Every grant of the process: which commands, paths and HTTP requests each window, or a caller
// without a window, may use. It is filled once at start-up by the capability merge and read
// without locks from then on, by any thread; only the files that dialogs grant keep growing,
// behind their own mutex. Shared behind one handle by the runtime and every request's context.
//
// A window label with grants of its own never sees the grants for all windows; a label without
// them falls back to the label "*", then to the global grants.
class SecurityManager {
 public:
  SecurityManager() = default;
  SecurityManager(const SecurityManager&) = delete;
  SecurityManager& operator=(const SecurityManager&) = delete;

  // Filling, at start-up only.
  void add_global_permission(Permission permission);
  void add_window_permission(std::string_view label, Permission permission);
  void add_global_scope(std::string_view kind, const Scope& scope);
  void add_window_scope(std::string_view label, std::string_view kind, const Scope& scope);
  // Validates the scope, then refuses a name already taken in the same table.
  Result<void> add_shell_command_scope(ShellCommandScope scope);
  Result<void> add_window_shell_command_scope(std::string_view label, ShellCommandScope scope);
  Result<void> add_env_scope(std::span<const std::string> allowed,
                             std::span<const std::string> denied);
  Result<void> add_window_env_scope(std::string_view label, std::span<const std::string> allowed,
                                    std::span<const std::string> denied);
  // Validates the scope, then appends it to the kind's list; earlier scopes win a request.
  Result<void> add_http_scope_for_kind(std::string_view kind, HttpScope scope);
  Result<void> add_window_http_scope_for_kind(std::string_view label, std::string_view kind,
                                              HttpScope scope);

  // Whether a caller without a window may invoke the command. A denial anywhere in the set wins;
  // an empty set refuses.
  bool validate_command(std::string_view command) const;
  // Whether the window with this label may invoke the command.
  bool validate_command_for_window(std::string_view label, std::string_view command) const;

  // The path scopes that apply to the window, or to a caller without one. A window with a set of
  // its own never sees the global path scopes, not even for kinds its set lacks.
  const ScopeSet& fs_scope_set(std::optional<std::string_view> label) const;
  // Whether the path may be used under the scope kind: the requested path holds no traversal,
  // no denied pattern matches the resolved path, and an allowed one does.
  bool validate_fs_access_for_window(std::optional<std::string_view> label, std::string_view kind,
                                     std::string_view requested, std::string_view resolved) const;
  // The same under the kind "fs" for the owner's window; failing the patterns, a file that a
  // dialog granted to this very owner (same label, generation and origin) for this access.
  bool validate_fs_file_access(const std::optional<owner::WindowOwner>& owner,
                               DialogFileAccess access, std::string_view requested,
                               std::string_view resolved) const;
  // Grants the files that a dialog of the owner's window returned, for the rest of the process.
  void grant_dialog_files(const std::optional<owner::WindowOwner>& owner, DialogFileAccess access,
                          std::span<const std::string> paths);

  // The HTTP scopes of the kind that apply to the window, in the order they were added; the
  // fallback to "*" and to the global scopes goes kind by kind.
  std::span<const HttpScope> http_scopes_for_kind(std::optional<std::string_view> label,
                                                  std::string_view kind) const;
  // The first scope that admits the request (method in any case, the URL text as given, every
  // header name), or none. A URL that does not split, whose port is "*", or whose path holds a
  // ".." segment (its dots or slashes escaped or not) is refused.
  const HttpScope* validate_http_request_for_kind(std::optional<std::string_view> label,
                                                  std::string_view kind, std::string_view url,
                                                  std::string_view method,
                                                  std::span<const std::string> headers) const;

 private:
  using HttpScopes = std::map<std::string, std::vector<HttpScope>, std::less<>>;
  using ShellScopes = std::map<std::string, ShellCommandScope, std::less<>>;
  template <class T>
  using ByLabel = std::map<std::string, T, std::less<>>;

  PermissionSet global_permissions_;
  ScopeSet global_scopes_;
  ShellScopes global_shell_scopes_;
  HttpScopes global_http_scopes_;
  EnvScopeSet global_env_scopes_;
  ByLabel<PermissionSet> window_permissions_;
  ByLabel<ScopeSet> window_scopes_;
  ByLabel<ShellScopes> window_shell_scopes_;
  ByLabel<HttpScopes> window_http_scopes_;
  ByLabel<EnvScopeSet> window_env_scopes_;

  using DialogKey = std::pair<std::optional<owner::WindowOwner>, DialogFileAccess>;
  mutable std::mutex dialog_mutex_;
  std::map<DialogKey, std::set<std::string, std::less<>>> dialog_grants_;
};

}  // namespace ravu::security
