#pragma once

#include <array>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/assembly.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/security/capability.hpp"

// The file-system commands: pages, and native code inside a command request, read, write, list,
// create, examine and remove files within the "fs" path scope of the calling window. Every
// requested path is first made absolute and link-free, that text is what the scope judges, and
// files are then opened through it, never through the text the caller sent. Each command is a
// function of the request's JSON arguments that answers a JSON value or an error text; it reads
// the caller from the running request's security context, keeps no state, and blocks while it
// works, so the runtime runs it on its blocking pool.
namespace ravu::fs {

using runtime::CommandResult;

// The command names, in the order the page bindings list them.
inline constexpr std::array<std::string_view, 9> command_names = {
    "fs:read_file", "fs:read_binary", "fs:write_file", "fs:write_binary", "fs:read_dir",
    "fs:mkdir",     "fs:remove",      "fs:exists",     "fs:stat"};

// The largest text that "fs:read_file" returns, and the default limit of "fs:read_binary".
inline constexpr std::uint64_t max_text_bytes = 10 * 1024 * 1024;
inline constexpr std::uint64_t default_max_binary_bytes = 50 * 1024 * 1024;

// "fs:allow-read", "fs:allow-write" and "fs:deny-write", in this order; their path scopes are
// filed under the kind "fs".
std::vector<capability::PermissionDescriptor> permission_descriptors();

// {"path"}: the file's whole content as UTF-8 text, at most `max_text_bytes`.
CommandResult read_file(const json::Value& arguments);
// {"path", "maxBytes"?}: {"path", "mimeType", "size", "base64"} of the file.
CommandResult read_binary(const json::Value& arguments);
// {"path", "contents"}: creates or truncates the file and writes the text; "ok".
CommandResult write_file(const json::Value& arguments);
// {"path", "base64"}: the same with the decoded bytes; "ok".
CommandResult write_binary(const json::Value& arguments);
// {"path"}: the directory's entries, [{"name", "kind"}], in the system's order.
CommandResult read_dir(const json::Value& arguments);
// {"path"}: creates the directory and its missing parents; "ok", also when it exists.
CommandResult mkdir(const json::Value& arguments);
// {"path"}: removes the file, the directory with everything below it, or a symbolic link itself
// (never what it points to); "ok".
CommandResult remove(const json::Value& arguments);
// {"path"}: whether the path exists; false, unchecked, when it cannot be resolved.
CommandResult exists(const json::Value& arguments);
// {"path"}: {"size", "kind"} of what the path names, links followed.
CommandResult stat(const json::Value& arguments);

// Registers the nine commands under `command_names`, each running on the blocking pool with its
// request's context. Stops at the first name that is taken. Called on the building thread.
std::expected<void, runtime::RegisterError> register_commands(runtime::Runtime& runtime);

}  // namespace ravu::fs
