/*
 * Stores grants in a global table and in tables by window label, and answers whether a command,
 * path or HTTP request is covered. Each question first selects the set that applies to the caller
 * and then tests that set alone; sets are not merged across labels. Commands and paths test
 * denials before allowances, and HTTP scopes are tried in order until one admits the request. The
 * add calls must be finished before other threads ask, because only the dialog grants are locked.
 */
#include "ravu/core/security/security_manager.hpp"

#include <algorithm>

#include "platform/src/percent.hpp"
#include "platform/src/text.hpp"

namespace ravu::security {
namespace {

// Finds the key's value or creates an empty one. For permissions and path scopes the mere presence
// of a label ends its fallback, so this belongs in the add calls and not in a query.
template <class T>
T& entry(std::map<std::string, T, std::less<>>& map, std::string_view key) {
  auto found = map.find(key);
  if (found == map.end()) found = map.emplace(std::string(key), T{}).first;
  return found->second;
}

// Gives null for a missing key and inserts nothing, so asking about a label cannot change which
// grants apply to it.
template <class T>
const T* lookup(const std::map<std::string, T, std::less<>>& map, std::string_view key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

bool matches_command(const std::string& pattern, std::string_view command) {
  return pattern == command || match_segments(pattern, command);
}

// Two passes make denial independent of order. If the first permission allows "fs:remove" and the
// second denies it, a single pass would return true at the first; here the denial is found before
// any allowance is read.
bool decide(const PermissionSet& set, std::string_view command) {
  for (const Permission& permission : set) {
    for (const std::string& pattern : permission.denied) {
      if (matches_command(pattern, command)) return false;
    }
  }
  for (const Permission& permission : set) {
    for (const std::string& pattern : permission.allowed) {
      if (matches_command(pattern, command)) return true;
    }
  }
  return false;
}

Result<void> add_shell(std::map<std::string, ShellCommandScope, std::less<>>& table,
                       ShellCommandScope scope) {
  TRY(validate_shell_command_scope(scope));
  // The name must be unique within this table only, so a window may use a name that the global
  // table also holds. A malformed scope with a taken name is reported as invalid, because
  // validation runs first.
  if (table.contains(scope.name)) {
    return fail(shell_scope_error(ShellScopeError::duplicate_shell_command_scope));
  }
  // The name is both the key and a field of the stored scope, so it is copied before the scope is
  // moved.
  std::string name = scope.name;
  table.emplace(std::move(name), std::move(scope));
  return {};
}

Result<void> add_http(std::map<std::string, std::vector<HttpScope>, std::less<>>& table,
                      std::string_view kind, HttpScope scope) {
  TRY(validate_http_scope(scope));
  // The kind's list is created only after the scope has passed, so a refused scope leaves no empty
  // list to stop the fallback in http_scopes_for_kind.
  entry(table, kind).push_back(std::move(scope));
  return {};
}

// The origin of a split URL: its scheme as written, the host (in brackets when it holds ":"),
// and the port unless it is absent or the scheme's own.
std::string origin_of(const UrlParts& parts) {
  std::string origin = parts.scheme + "://";
  origin += parts.host.contains(':') ? "[" + parts.host + "]" : parts.host;
  if (parts.port && parts.port != default_port(parts.scheme)) {
    origin += ":" + std::to_string(*parts.port);
  }
  return origin;
}

// Whether the request path could climb out of the place a scope names once the server reads it:
// a ".." segment, written plainly, with escaped dots or between escaped slashes. A path whose
// escapes cannot be read is refused with them.
bool leaves_its_path(std::string_view path) {
  // "/a/%2e%2e/b" decodes to "/a/../b" and is refused, though the text as written holds no ".."
  // segment.
  auto decoded = platform::percent::decode(path);
  return !decoded || contains_traversal_component(*decoded);
}

// The method, the place and each header must all pass. For the place, one matching URL or origin
// pattern is enough.
bool admits(const HttpScope& scope, std::string_view url, std::string_view origin,
            std::string_view method, std::span<const std::string> headers) {
  if (!scope.methods.empty() &&
      std::ranges::none_of(scope.methods, [&](const std::string& allowed) {
        return text::ascii_lower(allowed) == text::ascii_lower(method);
      })) {
    return false;
  }
  // The inner lambda keeps a view of the subject, not a copy, so it must be used while the
  // caller's URL and origin are alive.
  auto matches = [](std::string_view subject) {
    return [subject](const std::string& pattern) { return match_segments(pattern, subject); };
  };
  if (std::ranges::none_of(scope.urls, matches(url)) &&
      std::ranges::none_of(scope.origins, matches(origin))) {
    return false;
  }
  // A denied header pattern wins over an allowed one, and an empty allowed list admits whatever is
  // not denied. With "cookie" denied and nothing listed as allowed, "accept" passes and "cookie"
  // refuses the request. A request without headers passes.
  return std::ranges::all_of(headers, [&](const std::string& name) {
    auto header = [&](const std::string& pattern) {
      return http_header_pattern_matches(pattern, name);
    };
    return std::ranges::none_of(scope.denied_headers, header) &&
           (scope.allowed_headers.empty() || std::ranges::any_of(scope.allowed_headers, header));
  });
}

}  // namespace

void SecurityManager::add_global_permission(Permission permission) {
  global_permissions_.push_back(std::move(permission));
}

// The first permission added for a label cuts it off from the "*" and global sets, so a window
// that also needs those commands must be given them again.
void SecurityManager::add_window_permission(std::string_view label, Permission permission) {
  entry(window_permissions_, label).push_back(std::move(permission));
}

void SecurityManager::add_global_scope(std::string_view kind, const Scope& scope) {
  global_scopes_.add(kind, scope);
}

// Even a scope with no patterns creates the label's set, and from then on fs_scope_set returns
// that set for every kind.
void SecurityManager::add_window_scope(std::string_view label, std::string_view kind,
                                       const Scope& scope) {
  entry(window_scopes_, label).add(kind, scope);
}

Result<void> SecurityManager::add_shell_command_scope(ShellCommandScope scope) {
  return add_shell(global_shell_scopes_, std::move(scope));
}

Result<void> SecurityManager::add_window_shell_command_scope(std::string_view label,
                                                             ShellCommandScope scope) {
  return add_shell(entry(window_shell_scopes_, label), std::move(scope));
}

Result<void> SecurityManager::add_env_scope(std::span<const std::string> allowed,
                                            std::span<const std::string> denied) {
  return global_env_scopes_.add(allowed, denied);
}

Result<void> SecurityManager::add_window_env_scope(std::string_view label,
                                                   std::span<const std::string> allowed,
                                                   std::span<const std::string> denied) {
  return entry(window_env_scopes_, label).add(allowed, denied);
}

Result<void> SecurityManager::add_http_scope_for_kind(std::string_view kind, HttpScope scope) {
  return add_http(global_http_scopes_, kind, std::move(scope));
}

// The label's entry is made before validation and stays if the scope is refused. It then holds no
// kinds, so lookups still go on to "*" and the global table.
Result<void> SecurityManager::add_window_http_scope_for_kind(std::string_view label,
                                                             std::string_view kind,
                                                             HttpScope scope) {
  return add_http(entry(window_http_scopes_, label), kind, std::move(scope));
}

bool SecurityManager::validate_command(std::string_view command) const {
  return decide(global_permissions_, command);
}

// Exactly one set decides. If "main" has its own set, neither the allowances nor the denials of
// "*" or the global set are consulted for it.
bool SecurityManager::validate_command_for_window(std::string_view label,
                                                  std::string_view command) const {
  const PermissionSet* set = lookup(window_permissions_, label);
  if (!set) set = lookup(window_permissions_, "*");
  return decide(set ? *set : global_permissions_, command);
}

// A caller without a label goes straight to the global set and does not pass through "*". The
// reference points into this manager, so it must not outlive it.
const ScopeSet& SecurityManager::fs_scope_set(std::optional<std::string_view> label) const {
  if (!label || window_scopes_.empty()) return global_scopes_;
  if (const ScopeSet* own = lookup(window_scopes_, *label)) return *own;
  if (const ScopeSet* any = lookup(window_scopes_, "*")) return *any;
  return global_scopes_;
}

bool SecurityManager::validate_fs_access_for_window(std::optional<std::string_view> label,
                                                    std::string_view kind,
                                                    std::string_view requested,
                                                    std::string_view resolved) const {
  // Traversal is looked for in the requested text, because resolving a path removes the ".."
  // segments that would reveal it.
  if (contains_traversal_component(requested)) return false;
  const ScopeSet& scopes = fs_scope_set(label);
  return !scopes.matches_deny_glob(kind, resolved) && scopes.matches_allow_glob(kind, resolved);
}

bool SecurityManager::validate_fs_file_access(const std::optional<owner::WindowOwner>& owner,
                                              DialogFileAccess access, std::string_view requested,
                                              std::string_view resolved) const {
  if (contains_traversal_component(requested)) return false;
  std::optional<std::string_view> label;
  if (owner) label = owner->label;
  const ScopeSet& scopes = fs_scope_set(label);
  // Denied patterns are tested before the dialog grants, so picking a file in a dialog does not
  // override a denial. The mutex is taken only when no pattern has settled the answer.
  if (scopes.matches_deny_glob("fs", resolved)) return false;
  if (scopes.matches_allow_glob("fs", resolved)) return true;
  std::lock_guard lock(dialog_mutex_);
  // Access is part of the key, so a file granted for reading is not thereby writable, and callers
  // without an owner share one key of their own. The path is compared as exact text, so a grant
  // helps only if it was stored in the same form as the resolved path.
  auto granted = dialog_grants_.find(DialogKey{owner, access});
  return granted != dialog_grants_.end() && granted->second.contains(resolved);
}

void SecurityManager::grant_dialog_files(const std::optional<owner::WindowOwner>& owner,
                                         DialogFileAccess access,
                                         std::span<const std::string> paths) {
  std::lock_guard lock(dialog_mutex_);
  // Repeated grants for the same owner and access add to one set, where a path given twice is kept
  // once.
  dialog_grants_[DialogKey{owner, access}].insert(paths.begin(), paths.end());
}

// The first holder that has the kind supplies the whole list. If "main" has scopes only for kind
// "a", a question about kind "b" moves on to "*" and then to the global table, unlike
// fs_scope_set, which stops at the label. The span views the stored vector, so adding to that list
// later can invalidate it.
std::span<const HttpScope> SecurityManager::http_scopes_for_kind(
    std::optional<std::string_view> label, std::string_view kind) const {
  if (label && !window_http_scopes_.empty()) {
    for (std::string_view holder : {*label, std::string_view("*")}) {
      if (const HttpScopes* scopes = lookup(window_http_scopes_, holder)) {
        if (const auto* list = lookup(*scopes, kind)) return *list;
      }
    }
  }
  if (const auto* list = lookup(global_http_scopes_, kind)) return *list;
  return {};
}

// Returns the scope itself so that the caller can read its terms: max_response_size and
// allow_loopback play no part in this decision. The pointer refers to an element of the stored
// list and is valid only while that list is unchanged.
const HttpScope* SecurityManager::validate_http_request_for_kind(
    std::optional<std::string_view> label, std::string_view kind, std::string_view url,
    std::string_view method, std::span<const std::string> headers) const {
  auto parts = parse_url_parts(url);
  // These refusals come before any scope is read, so even the broadest pattern cannot admit such a
  // URL.
  if (!parts || parts->port_wildcard || leaves_its_path(parts->path)) return nullptr;
  std::string origin = origin_of(*parts);
  // Order decides which terms apply: if two scopes admit the request with limits of 1000 and 5000
  // bytes, the one added first is returned.
  for (const HttpScope& scope : http_scopes_for_kind(label, kind)) {
    if (admits(scope, url, origin, method, headers)) return &scope;
  }
  return nullptr;
}

}  // namespace ravu::security
