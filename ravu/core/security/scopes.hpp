#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// The grants that the security manager keeps, and the rules that every scope must pass before it
// is kept. Plain values; any thread may read them.
namespace ravu::security {

// Why a grant was refused. The kind of the Error that the adding calls and the capability reader
// return; its text is given with each.
enum class ValidationError {
  invalid_identifier,       // "invalid permission identifier"
  invalid_command_pattern,  // "invalid command pattern: expected `scope:action` with `*`/`?`"
  invalid_scope_path,       // "invalid scope path: must be absolute or start with `$VARIABLE`"
  invalid_env_name,         // "invalid environment variable name"
  invalid_http_scope,       // "invalid HTTP scope"
};

// Why a shell command scope was refused; the text is the name ("InvalidShellScope").
enum class ShellScopeError { invalid_shell_scope, duplicate_shell_command_scope };

Error validation_error(ValidationError kind);
Error shell_scope_error(ShellScopeError kind);

// A named grant of command patterns, allowed and denied.
struct Permission {
  std::string identifier;
  std::string description;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;

  friend bool operator==(const Permission&, const Permission&) = default;
};

using PermissionSet = std::vector<Permission>;

// Path patterns of one scope kind, allowed and denied.
struct Scope {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;

  friend bool operator==(const Scope&, const Scope&) = default;
};

// The path scopes of a window, or of all windows, by scope kind ("fs", "asset", "opener").
class ScopeSet {
 public:
  // Appends the scope's patterns to the kind's, keeping duplicates.
  void add(std::string_view kind, const Scope& scope);

  // Whether a denied (allowed) pattern of the kind matches the path; false for an unknown kind.
  bool matches_deny_glob(std::string_view kind, std::string_view path) const;
  bool matches_allow_glob(std::string_view kind, std::string_view path) const;

  // The kind's scope, or none.
  const Scope* find(std::string_view kind) const;

 private:
  std::map<std::string, Scope, std::less<>> kinds_;
};

// Environment variable names, allowed and denied.
class EnvScopeSet {
 public:
  // Adds the names when every one is 1 to 128 bytes of ASCII letters, digits and "_"; otherwise
  // adds nothing and fails with ValidationError::invalid_env_name.
  Result<void> add(std::span<const std::string> allowed, std::span<const std::string> denied);

  const std::set<std::string>& allowed() const { return allowed_; }
  const std::set<std::string>& denied() const { return denied_; }

 private:
  std::set<std::string> allowed_;
  std::set<std::string> denied_;
};

// The response limit of an HTTP scope that names none: 10 MiB.
inline constexpr std::uint64_t default_max_response_size = 10 * 1024 * 1024;

// Which HTTP requests a grant admits, and on what terms.
struct HttpScope {
  std::vector<std::string> urls;     // globs over the whole request URL
  std::vector<std::string> origins;  // globs over the request's origin
  std::vector<std::string> methods;  // empty: every method
  std::vector<std::string> allowed_headers;
  std::vector<std::string> denied_headers;
  std::uint64_t max_response_size = default_max_response_size;
  // Whether the request may reach loopback and other private-network addresses.
  bool allow_loopback = false;

  friend bool operator==(const HttpScope&, const HttpScope&) = default;
};

// A program that a window may run. Kept and validated; no decision of the framework reads it.
struct ShellCommandScope {
  std::string name;
  std::string command;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::optional<std::string> cwd;
  bool sidecar = false;
  bool system = true;
  bool pipe_stdin = false;
  bool pipe_stdout = true;
  bool pipe_stderr = true;

  friend bool operator==(const ShellCommandScope&, const ShellCommandScope&) = default;
};

// Files a dialog granted: picked in an open dialog (read) or a save dialog (write).
enum class DialogFileAccess { read, write };

// Permission identifiers are non-empty and only ASCII letters, digits, "-", ".", ":" and "_".
Result<void> validate_permission_identifier(std::string_view identifier);

// Scope paths are absolute or begin with a variable: "$", "/", two backslashes, or a drive
// letter with ":" and a separator; never empty, never with control characters.
bool is_valid_scope_path(std::string_view path);

// A positive response limit, at least one URL or origin pattern, patterns free of control
// characters, and methods and header patterns that are HTTP tokens.
Result<void> validate_http_scope(const HttpScope& scope);

// A plain name, a command, a system or sidecar program (a sidecar alone names no path), no
// control characters, a valid scope path as working directory, and environment entries that are
// not empty and hold no "=".
Result<void> validate_shell_command_scope(const ShellCommandScope& scope);

}  // namespace ravu::security
