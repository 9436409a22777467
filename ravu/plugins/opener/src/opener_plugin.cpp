/*
 * Turns the target or path of a command into a single argument for "xdg-open" and waits for that
 * program to end. Web and mail URLs are passed on as given, while file URLs and paths go through
 * one shared check against the caller's scope. What the check returns, not the caller's own text,
 * is then opened, or for a reveal decides the folder.
 */
#include "ravu/plugins/opener/src/opener_plugin.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/src/percent.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/child_process.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/scope_paths.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::plugins::opener {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view scheme_not_allowed =
    "URL scheme not allowed. Permitted: http, https, mailto, file, or filesystem paths.";
constexpr std::string_view access_denied = "Filesystem access denied by security policy";

using runtime::refuse;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_path(std::string_view target) {
  // A leading dot or slash settles it even when a colon follows, as in "./a:b".
  if (target.starts_with('.') || target.starts_with('/')) return true;
  // A drive path such as "C:/x" has a colon but is still a path; "C:x" is not, for want of the
  // separator.
  if (target.size() >= 3 && is_ascii_letter(target[0]) && target[1] == ':' &&
      (target[2] == '/' || target[2] == '\\')) {
    return true;
  }
  return !target.contains(':');
}

// The resolved path when the calling window may use `path` under this plug-in's scope.
std::optional<std::string> checked_path(std::string_view path) {
  const auto caller = runtime::current_security_context();
  // Without a security context there is no scope to ask, so no path is admitted.
  if (!caller || !caller->security) return std::nullopt;
  const auto resolved = security::resolve_path_for_scope(fs::path(std::string(path)));
  if (!resolved) return std::nullopt;
  auto text = resolved->string();
  if (!platform::utf8::valid(text)) return std::nullopt;
  std::optional<std::string_view> label;
  // Only a window has its label passed on; for other callers the check runs without one.
  if (caller->owner && caller->owner->origin == owner::OwnerOrigin::window) {
    label = caller->owner->label;
  }
  // The check is given both the path as the caller wrote it and its resolved form.
  if (!caller->security->validate_fs_access_for_window(label, "opener", path, text)) {
    return std::nullopt;
  }
  return text;
}

runtime::CommandResult run(std::string target, std::string_view label) {
  const std::array arguments = {std::move(target)};
  const auto status = process::run_silently("xdg-open", arguments);
  // First the case where the program could not be run, then the one where it ran and reported
  // failure; the label names the action in both texts.
  if (!status) return refuse(std::format("Failed to {}: {}", label, status.error().full()));
  if (!status->success()) return refuse(std::format("Failed to {}: {}", label, status->text()));
  return json::Value("ok");
}

// What "xdg-open" is given for the target: a URL as it is, a path as the resolved path that the
// scope admitted (so that what is opened is what was checked, and never reads as an option).
std::expected<std::string, std::string> open_argument(std::string_view target) {
  // Has to come first: an empty target has no colon, so is_path would take it for a path.
  if (target.empty()) return refuse(scheme_not_allowed);
  for (auto prefix : {"http://", "https://", "mailto:"}) {
    if (platform::text::starts_with_ascii_case(target, prefix)) return std::string(target);
  }
  if (platform::text::starts_with_ascii_case(target, "file://")) {
    // The handler opens the decoded path, so the decoded path is the one checked.
    const auto decoded = platform::percent::decode(target.substr(7));
    if (!decoded) return refuse(access_denied);
    auto path = checked_path(*decoded);
    if (!path) return refuse(access_denied);
    return *std::move(path);
  }
  if (!is_path(target)) return refuse(scheme_not_allowed);
  auto path = checked_path(target);
  if (!path) return refuse(access_denied);
  return *std::move(path);
}

}  // namespace

runtime::CommandResult open(const json::Value& arguments) {
  const auto target = TRY(plugin::required_string(
      arguments, "target", "Invalid arguments: expected { target: string }"));
  return run(TRY(open_argument(target)), "open");
}

runtime::CommandResult reveal(const json::Value& arguments) {
  const auto path = TRY(
      plugin::required_string(arguments, "path", "Invalid arguments: expected { path: string }"));
  const auto resolved = checked_path(path);
  if (!resolved) return refuse(access_denied);
  // With an error code is_directory does not throw; a path that cannot be examined counts as no
  // directory, and its parent is opened.
  std::error_code ignored;
  const fs::path checked(*resolved);
  const auto folder = fs::is_directory(checked, ignored) ? checked : checked.parent_path();
  // A path without a parent part gives an empty folder, for which the current directory is used.
  return run(folder.empty() ? std::string(".") : folder.string(), "reveal");
}

std::vector<plugin::AsyncCommandDescriptor> OpenerPlugin::async_commands() const {
  return {
      plugin::blocking_command("opener:open", "opener:allow-open", open),
      plugin::blocking_command("opener:reveal", "opener:allow-reveal", reveal),
  };
}

std::vector<capability::PermissionDescriptor> OpenerPlugin::permissions() const {
  return {
      plugin::permission("opener:allow-open",
                         "Allows opening URLs and files with the default handler", {"opener:open"},
                         {}),
      plugin::permission("opener:deny-open", "Denies opening URLs and files", {}, {"opener:open"}),
      plugin::permission("opener:allow-reveal", "Allows revealing files in the file manager",
                         {"opener:reveal"}, {}),
  };
}

}  // namespace ravu::plugins::opener
