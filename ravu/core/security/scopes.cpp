/*
 * Checks the form of grants and keeps path patterns and environment names in plain containers. The
 * validators judge a whole scope and give one error without saying which field failed. ScopeSet
 * answers denial and allowance separately and leaves it to the caller to let denial win, while
 * EnvScopeSet validates its names itself before storing them.
 */
#include "ravu/core/security/scopes.hpp"

#include <algorithm>

#include "ravu/core/security/matching.hpp"

namespace ravu::security {
namespace {

// Where char is signed, bytes from 0x80 up are negative and would pass for control characters
// without the cast; with it, UTF-8 text is accepted.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool has_control(std::string_view text) { return std::ranges::any_of(text, is_control); }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_env_name(std::string_view name) {
  return !name.empty() && name.size() <= 128 && std::ranges::all_of(name, [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
  });
}

// An empty list matches nothing, so a scope without allowed patterns grants nothing.
bool any_match(const std::vector<std::string>& patterns, std::string_view path) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return match_segments(pattern, path); });
}

}  // namespace

Error validation_error(ValidationError kind) {
  switch (kind) {
    case ValidationError::invalid_identifier: return Error(kind, "invalid permission identifier");
    case ValidationError::invalid_command_pattern:
      return Error(kind, "invalid command pattern: expected `scope:action` with `*`/`?`");
    case ValidationError::invalid_scope_path:
      return Error(kind, "invalid scope path: must be absolute or start with `$VARIABLE`");
    case ValidationError::invalid_env_name: return Error(kind, "invalid environment variable name");
    case ValidationError::invalid_http_scope: return Error(kind, "invalid HTTP scope");
  }
  // The switch handles each enumerator; this line serves only a value outside the enum.
  return Error(kind, "invalid grant");
}

Error shell_scope_error(ShellScopeError kind) {
  return Error(kind, kind == ShellScopeError::invalid_shell_scope ? "InvalidShellScope"
                                                                  : "DuplicateShellCommandScope");
}

// Repeated calls for a kind accumulate: allowed "a", then allowed "b", leaves both in that order.
// The lookup takes the view directly, and a string key is built only for a new kind.
void ScopeSet::add(std::string_view kind, const Scope& scope) {
  auto found = kinds_.find(kind);
  if (found == kinds_.end()) found = kinds_.emplace(std::string(kind), Scope{}).first;
  Scope& into = found->second;
  into.allowed.insert(into.allowed.end(), scope.allowed.begin(), scope.allowed.end());
  into.denied.insert(into.denied.end(), scope.denied.begin(), scope.denied.end());
}

const Scope* ScopeSet::find(std::string_view kind) const {
  auto found = kinds_.find(kind);
  return found == kinds_.end() ? nullptr : &found->second;
}

// False means only that no denial applies, not that the path may be used; an unknown kind is
// neither denied nor allowed.
bool ScopeSet::matches_deny_glob(std::string_view kind, std::string_view path) const {
  const Scope* scope = find(kind);
  return scope && any_match(scope->denied, path);
}

bool ScopeSet::matches_allow_glob(std::string_view kind, std::string_view path) const {
  const Scope* scope = find(kind);
  return scope && any_match(scope->allowed, path);
}

Result<void> EnvScopeSet::add(std::span<const std::string> allowed,
                              std::span<const std::string> denied) {
  // Both lists are checked before either is stored, so one bad denied name also keeps the allowed
  // names out.
  if (!std::ranges::all_of(allowed, is_env_name) || !std::ranges::all_of(denied, is_env_name)) {
    return fail(validation_error(ValidationError::invalid_env_name));
  }
  allowed_.insert(allowed.begin(), allowed.end());
  denied_.insert(denied.begin(), denied.end());
  return {};
}

// "fs:read-all" passes; "fs read" and "fs:*" fail, since neither spaces nor wildcards belong in an
// identifier.
Result<void> validate_permission_identifier(std::string_view identifier) {
  bool valid = !identifier.empty() && std::ranges::all_of(identifier, [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == ':' || c == '_';
  });
  if (!valid) return fail(validation_error(ValidationError::invalid_identifier));
  return {};
}

bool is_valid_scope_path(std::string_view path) {
  if (path.empty() || has_control(path)) return false;
  // A leading "$" is enough here; whether the variable is known is not looked at.
  if (path[0] == '$' || path[0] == '/' || path.starts_with("\\\\")) return true;
  // The length test comes first because it guards the reads of the second and third bytes. "C:/x"
  // passes, while "C:" and the drive-relative "C:x" do not.
  return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
         (path[2] == '/' || path[2] == '\\');
}

Result<void> validate_http_scope(const HttpScope& scope) {
  auto pattern_ok = [](const std::string& pattern) {
    return !pattern.empty() && !has_control(pattern);
  };
  auto tokens_ok = [](const std::vector<std::string>& list) {
    return std::ranges::all_of(list, [](const std::string& t) { return is_valid_http_token(t); });
  };
  // Empty method and header lists pass, as all_of is true for an empty list. URL and origin
  // patterns may not both be missing, and one empty pattern in either list refuses the whole
  // scope.
  bool valid = scope.max_response_size >= 1 && (!scope.urls.empty() || !scope.origins.empty()) &&
               std::ranges::all_of(scope.urls, pattern_ok) &&
               std::ranges::all_of(scope.origins, pattern_ok) && tokens_ok(scope.methods) &&
               tokens_ok(scope.allowed_headers) && tokens_ok(scope.denied_headers);
  if (!valid) return fail(validation_error(ValidationError::invalid_http_scope));
  return {};
}

Result<void> validate_shell_command_scope(const ShellCommandScope& scope) {
  auto has_separator = [](std::string_view text) { return text.find_first_of("/\\") != text.npos; };
  // At least one of the two flags must be set, and the ban on separators in the command holds only
  // for a sidecar that is not also a system program. "bin/tool" is refused with sidecar alone but
  // accepted with both flags; since system defaults to true, setting just sidecar leaves both on.
  // An empty argument is accepted, an empty environment entry is not.
  bool valid = !scope.name.empty() && !has_control(scope.name) && !has_separator(scope.name) &&
               !scope.command.empty() && !has_control(scope.command) &&
               (scope.sidecar || scope.system) &&
               !(scope.sidecar && !scope.system && has_separator(scope.command)) &&
               std::ranges::none_of(scope.args, has_control) &&
               (!scope.cwd || is_valid_scope_path(*scope.cwd)) &&
               std::ranges::all_of(scope.env, [](std::string_view entry) {
                 return !entry.empty() && !has_control(entry) && !entry.contains('=');
               });
  if (!valid) return fail(shell_scope_error(ShellScopeError::invalid_shell_scope));
  return {};
}

}  // namespace ravu::security
