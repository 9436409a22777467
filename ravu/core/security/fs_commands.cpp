/*
 * Carries out the file commands that windows call, each under the caller's filesystem scope.
 * register_commands installs the command table; a public command goes through with_security, which
 * finds the running request's security context and hands it to the matching body. A body reads its
 * arguments, resolves the requested path, has the resolved location checked, and only then works
 * on that location, never on the requested text. Reading and writing a file also accept a file
 * granted by a dialog, while the other commands go by the scope alone. Failures travel back as
 * texts.
 */
#include "ravu/core/security/fs_commands.hpp"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <ranges>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/base64.hpp"
#include "platform/src/descriptor.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/core/security/app_url.hpp"
#include "ravu/core/security/scope_paths.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::fs {
namespace {

namespace stdfs = std::filesystem;
using security::DialogFileAccess;
using security::SecurityManager;
using Window = std::optional<owner::WindowOwner>;

// Used both for a refused path and for a request without a security context, so the caller cannot
// tell the two apart.
constexpr std::string_view denied = "Access denied by filesystem scope policy";
constexpr std::string_view invalid_arguments = "Invalid arguments";
constexpr std::string_view not_resolved = "Path does not exist or cannot be resolved";
constexpr std::string_view parent_not_resolved =
    "Cannot resolve path: parent directory does not exist or is inaccessible";

using runtime::refuse;

// The failure of a system call, after the command's own prefix.
std::unexpected<std::string> system_failure(std::string_view prefix, int number) {
  return std::unexpected(std::string(prefix) + os_error(number).text());
}
// Only the number is passed on and read as a system error number, so this is for codes from
// filesystem calls, not for codes of another category.
std::unexpected<std::string> system_failure(std::string_view prefix, const std::error_code& code) {
  return system_failure(prefix, code.value());
}

// The view points into the window's own label and must not outlive the window. A request without a
// window has no label.
std::optional<std::string_view> label_of(const Window& window) {
  if (!window) return std::nullopt;
  return std::string_view(window->label);
}

// The caller of the running request, as the bodies need it.
struct Caller {
  // Both members are references into the context that with_security holds, so a Caller must not be
  // kept beyond the call it was made for.
  const SecurityManager& security;
  const Window& window;
};

// Without a context or a security manager the request is refused before the body runs, so a body
// can use caller.security without a test of its own.
template <class Body>
CommandResult with_security(const json::Value& arguments, Body body) {
  auto context = runtime::current_security_context();
  if (!context || !context->security) return refuse(denied);
  return body(arguments, Caller{*context->security, context->owner});
}

// The text is what the scope check compares and what answers carry as JSON, so a name in other
// bytes is refused rather than altered into a different path.
std::expected<std::string, std::string> path_string(const stdfs::path& path) {
  if (!utf8::valid(path.native())) return refuse("Resolved path is not valid UTF-8");
  return path.native();
}

// The window's scope alone; dialog grants do not count here.
std::expected<void, std::string> check_scope(const Caller& caller, std::string_view requested,
                                             std::string_view resolved) {
  if (!caller.security.validate_fs_access_for_window(label_of(caller.window), "fs", requested,
                                                     resolved)) {
    return refuse(denied);
  }
  return {};
}

// The scope, or else a file that a dialog granted to the window for this access.
std::expected<void, std::string> check_file_access(const Caller& caller, DialogFileAccess access,
                                                   std::string_view requested,
                                                   std::string_view resolved) {
  if (!caller.security.validate_fs_file_access(caller.window, access, requested, resolved)) {
    return refuse(denied);
  }
  return {};
}

// One location in two forms: `path` for the system calls and `text` for the checks and answers.
// Commands must act on this path, because the check judged it and not the text the caller sent.
struct ScopedPath {
  stdfs::path path;
  std::string text;
};

// An existing path, canonical, that the check admits: with an access kind the file check, without
// one the scope alone.
std::expected<ScopedPath, std::string> existing_scoped_path(
    const Caller& caller, std::string_view requested, std::optional<DialogFileAccess> access) {
  std::error_code error;
  // canonical follows every link and removes ".." before the check, so a link inside the scope
  // that leads out of it is judged by where it ends. It needs an existing path; a missing one is
  // refused here, before the scope is asked.
  auto canonical = stdfs::canonical(stdfs::path(requested), error);
  if (error) return refuse(not_resolved);
  auto text = TRY(path_string(canonical));
  if (access) {
    TRY(check_file_access(caller, *access, requested, text));
  } else {
    TRY(check_scope(caller, requested, text));
  }
  return ScopedPath{std::move(canonical), std::move(text)};
}

// A path that may not exist yet, link-free, that the check admits.
std::expected<ScopedPath, std::string> creatable_scoped_path(
    const Caller& caller, std::string_view requested, std::optional<DialogFileAccess> access) {
  // canonical would fail for a file still to be created, so the scope's own resolver is used, and
  // it is the parent that must be resolvable.
  auto resolved = security::resolve_path_for_scope(stdfs::path(requested));
  if (!resolved) return refuse(parent_not_resolved);
  auto text = TRY(path_string(*resolved));
  if (access) {
    TRY(check_file_access(caller, *access, requested, text));
  } else {
    TRY(check_scope(caller, requested, text));
  }
  return ScopedPath{std::move(*resolved), std::move(text)};
}

// At most `limit` bytes of the file, and whether more followed. The canonical path holds no
// link; O_NOFOLLOW refuses one that was swapped in since.
std::expected<std::pair<std::string, bool>, int> read_up_to(const stdfs::path& path,
                                                            std::uint64_t limit) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.valid()) return std::unexpected(errno);
  // One byte beyond the limit is asked for, to tell a full file from one that is too long. With a
  // limit of 10, a 10-byte file ends at 10 and is accepted, while a longer one stops at 11 and is
  // reported as over. The largest limit stays as it is, since adding 1 would wrap to 0 and read
  // nothing.
  auto wanted = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() < wanted) {
    auto chunk = std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size());
    auto got = ::read(file.get(), buffer, chunk);
    if (got < 0) {
      // A signal interrupted the call before any byte was read, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // When this is true, the bytes are only the beginning of the file; both callers refuse instead
  // of returning them.
  bool over = bytes.size() > limit;
  return std::pair{std::move(bytes), over};
}

// Where the first sequence that is not UTF-8 begins.
std::string describe_invalid_utf8(std::string_view bytes) {
  // Skips valid sequences until one fails: for "ab" followed by the byte 0xFF the offset goes 0,
  // 1, 2 and the text names byte 2. The caller has already found the bytes invalid; for valid ones
  // the offset would be their length.
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    auto decoded = utf8::decode(bytes.substr(offset));
    if (!decoded.valid) break;
    offset += decoded.length;
  }
  return std::format("invalid UTF-8 sequence at byte {}", offset);
}

// The path is resolved and checked before the file is opened, because opening with O_TRUNC already
// empties an existing file. A failure after that leaves the file with only what was written so
// far. Empty input skips the loop and leaves an empty file.
CommandResult write_bytes(const Caller& caller, std::string_view requested,
                          std::string_view bytes) {
  auto target = TRY(creatable_scoped_path(caller, requested, DialogFileAccess::write));
  Descriptor file(
      ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!file.valid()) return system_failure("Failed to create file: ", errno);
  while (!bytes.empty()) {
    auto written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_failure("Failed to write file: ", errno);
    }
    // write may take fewer bytes than offered; the rest goes into the next round.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only on closing, so "ok" must wait for this result.
  if (int failed = file.close()) return system_failure("Failed to write file: ", failed);
  return json::Value("ok");
}

// An absent or null maxBytes means the default. A negative, fractional or non-numeric value is an
// invalid argument, while zero gets a message of its own.
std::expected<std::uint64_t, std::string> max_bytes_argument(const json::Value& arguments) {
  const auto* given = arguments.get_object().if_contains("maxBytes");
  if (given == nullptr || given->is_null()) return default_max_binary_bytes;
  std::uint64_t limit = 0;
  if (given->is_uint64()) {
    // An integer may be held as signed or unsigned, so both forms are read; a signed one is
    // converted only after the test that it is not negative.
    limit = given->get_uint64();
  } else if (given->is_int64() && given->get_int64() >= 0) {
    limit = static_cast<std::uint64_t>(given->get_int64());
  } else {
    return refuse(invalid_arguments);
  }
  if (limit == 0) return refuse("maxBytes must be greater than zero");
  return limit;
}

// Sockets, pipes and devices come out as "other". So would a link, which is why read_dir sends
// links to link_kind first.
std::string_view kind_of(stdfs::file_type type) {
  switch (type) {
    case stdfs::file_type::directory: return "directory";
    case stdfs::file_type::regular: return "file";
    default: return "other";
  }
}

// "symlink" when the link's target exists and lies in the window's scope.
std::string_view link_kind(const Caller& caller, const stdfs::path& link) {
  std::error_code error;
  // A dangling link or a loop fails here and gets the same kind as a link that leads out of the
  // scope.
  auto target = stdfs::canonical(link, error);
  if (error || !utf8::valid(target.native())) return "symlink_restricted";
  return check_scope(caller, utf8::lossy(link.native()), target.native()) ? "symlink"
                                                                          : "symlink_restricted";
}

// The link itself: its parent resolved, its own name kept, so that the scope judges where the
// link lies and the removal takes the link rather than what it points to.
std::optional<stdfs::path> link_to_remove(std::string_view requested) {
  stdfs::path path(requested);
  std::error_code error;
  // A path with a trailing "/" has an empty filename and is left to the ordinary removal, which
  // follows the link. For "docs/link" the status is taken without following, so only a link as the
  // last part counts.
  if (path.filename().empty() || !stdfs::is_symlink(stdfs::symlink_status(path, error))) {
    return std::nullopt;
  }
  auto parent = path.parent_path();
  // A bare name such as "link" becomes "./link", because the caller resolves the parent and an
  // empty parent path cannot be resolved.
  return parent.empty() ? stdfs::path(".") / path.filename() : parent / path.filename();
}

CommandResult read_file_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  auto file = TRY(existing_scoped_path(caller, requested, DialogFileAccess::read));
  auto read = read_up_to(file.path, max_text_bytes);
  if (!read) return system_failure("Failed to read file: ", read.error());
  auto& [bytes, over] = *read;
  if (over) return refuse("Failed to read file: StreamTooLong");
  // The contents are returned as a JSON string, which must be UTF-8; other files have to be read
  // with read_binary.
  if (!utf8::valid(bytes)) return refuse("Failed to read file: " + describe_invalid_utf8(bytes));
  return json::Value(json::String(bytes));
}

CommandResult read_binary_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  // Read before the path is resolved, so that a bad maxBytes is refused without touching the file
  // system.
  auto limit = TRY(max_bytes_argument(arguments));
  auto file = TRY(existing_scoped_path(caller, requested, DialogFileAccess::read));
  auto read = read_up_to(file.path, limit);
  if (!read) return system_failure("Failed to read binary file: ", read.error());
  auto& [bytes, over] = *read;
  if (over) return refuse("Binary file exceeds maxBytes limit");
  json::Object answer;
  // The answer names the canonical path, which can differ from the one requested. The size counts
  // the file's bytes and not the encoded text: 3 bytes give size 3 and 4 base64 characters.
  answer["path"] = file.text;
  answer["mimeType"] = asset::mime_from_path(file.text);
  answer["size"] = static_cast<std::uint64_t>(bytes.size());
  answer["base64"] = base64::encode(bytes);
  return answer;
}

CommandResult write_file_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  auto contents = TRY(plugin::required_string(arguments, "contents", invalid_arguments));
  return write_bytes(caller, requested, contents);
}

CommandResult write_binary_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  auto encoded = TRY(plugin::required_string(arguments, "base64", invalid_arguments));
  // Decoded in full before write_bytes opens the target, so malformed base64 leaves an existing
  // file unchanged.
  auto bytes = base64::decode(encoded);
  if (!bytes) return refuse(bytes.error().text());
  return write_bytes(caller, requested, *bytes);
}

CommandResult read_dir_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  auto directory = TRY(existing_scoped_path(caller, requested, std::nullopt));
  std::error_code error;
  stdfs::directory_iterator entries(directory.path, error);
  if (error) return system_failure("Failed to open directory: ", error);
  json::Array listing;
  listing.reserve(4);
  for (; entries != stdfs::directory_iterator(); entries.increment(error)) {
    if (error) return system_failure("Failed to read directory entry: ", error);
    // The entry's own status, not its target's; otherwise links would appear as files or
    // directories and never reach link_kind.
    auto type = entries->symlink_status(error).type();
    if (error) return system_failure("Failed to read directory entry: ", error);
    auto kind =
        type == stdfs::file_type::symlink ? link_kind(caller, entries->path()) : kind_of(type);
    json::Object entry;
    // A name that is not UTF-8 is converted with loss, so that one such entry does not fail the
    // whole listing. The listed name may then not lead back to the file.
    entry["name"] = utf8::lossy(entries->path().filename().native());
    entry["kind"] = kind;
    listing.emplace_back(std::move(entry));
  }
  // A failed increment makes the iterator equal to the end, so the loop stops as if the listing
  // were complete; only this test tells the two apart.
  if (error) return system_failure("Failed to read directory entry: ", error);
  return listing;
}

CommandResult mkdir_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  auto directory = TRY(creatable_scoped_path(caller, requested, std::nullopt));
  std::error_code error;
  // A directory that is already there is no error, so repeating the command answers "ok" again.
  stdfs::create_directories(directory.path, error);
  if (error) return system_failure("Failed to create directory: ", error);
  return json::Value("ok");
}

CommandResult remove_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  std::error_code error;
  // A link is removed as the link. The general branch resolves the path first and would take the
  // target instead.
  if (auto link = link_to_remove(requested)) {
    auto parent = stdfs::canonical(link->parent_path(), error);
    if (error) return refuse(not_resolved);
    // Only the parent is resolved and the link's name is put back, so the scope judges the place
    // where the link lies. A link in scope can thus be removed even if its target is gone or out
    // of scope.
    auto own_path = parent / link->filename();
    auto text = TRY(path_string(own_path));
    TRY(check_scope(caller, requested, text));
    stdfs::remove(own_path, error);
  } else {
    auto target = TRY(existing_scoped_path(caller, requested, std::nullopt));
    // A directory goes with all its contents. If the type cannot be determined, nothing is removed
    // and the error is reported below.
    if (stdfs::is_directory(target.path, error)) {
      stdfs::remove_all(target.path, error);
    } else if (!error) {
      stdfs::remove(target.path, error);
    }
  }
  if (error) return system_failure("Failed to remove: ", error);
  return json::Value("ok");
}

CommandResult exists_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  std::error_code error;
  auto canonical = stdfs::canonical(stdfs::path(requested), error);
  // A path that does not resolve, a dangling link included, is an answer here and not a failure,
  // which is why existing_scoped_path is not used.
  if (error) return json::Value(false);
  auto text = TRY(path_string(canonical));
  TRY(check_scope(caller, requested, text));
  return json::Value(stdfs::exists(canonical, error) && !error);
}

CommandResult stat_with_security(const json::Value& arguments, const Caller& caller) {
  auto requested = TRY(plugin::required_string(arguments, "path", invalid_arguments));
  auto target = TRY(existing_scoped_path(caller, requested, std::nullopt));
  struct ::stat metadata{};
  // The "::" is needed: inside this namespace, plain stat is the command. The path is already
  // canonical, so the kind describes a link's target and is never "symlink".
  if (::stat(target.path.c_str(), &metadata) != 0) return system_failure("Failed to stat: ", errno);
  std::string_view kind = S_ISDIR(metadata.st_mode)   ? "directory"
                          : S_ISREG(metadata.st_mode) ? "file"
                                                      : "other";
  json::Object answer;
  answer["size"] = static_cast<std::uint64_t>(metadata.st_size);
  answer["kind"] = kind;
  return answer;
}

using Body = CommandResult (*)(const json::Value&);

struct Command {
  std::string_view name;
  Body body;
};

// The names must equal command_names in content and order, or the assertion below stops the build.
// A new command therefore needs an entry in both lists.
constexpr Command commands[] = {
    {"fs:read_file", read_file},
    {"fs:read_binary", read_binary},
    {"fs:write_file", write_file},
    {"fs:write_binary", write_binary},
    {"fs:read_dir", read_dir},
    {"fs:mkdir", mkdir},
    {"fs:remove", remove},
    {"fs:exists", exists},
    {"fs:stat", stat},
};

static_assert(std::ranges::equal(commands | std::views::transform(&Command::name), command_names));

}  // namespace

std::vector<capability::PermissionDescriptor> permission_descriptors() {
  // One list serves both the allowing and the denying permission, so the two cannot drift apart.
  // Together with the five reading commands it covers the whole command table; a new command
  // belongs in one of the two groups.
  std::vector<std::string> writes = {"fs:write_file", "fs:write_binary", "fs:mkdir", "fs:remove"};
  return {
      plugin::permission("fs:allow-read", "Allows reading files and directories",
                         {"fs:read_file", "fs:read_binary", "fs:read_dir", "fs:exists", "fs:stat"},
                         {}),
      plugin::permission("fs:allow-write",
                         "Allows writing files, creating directories, and removing entries", writes,
                         {}),
      plugin::permission("fs:deny-write", "Denies all write operations", {}, writes),
  };
}

// The public commands take only the arguments, as the table's function type requires;
// with_security supplies the caller when the command runs, not when it is registered.
CommandResult read_file(const json::Value& arguments) {
  return with_security(arguments, read_file_with_security);
}
CommandResult read_binary(const json::Value& arguments) {
  return with_security(arguments, read_binary_with_security);
}
CommandResult write_file(const json::Value& arguments) {
  return with_security(arguments, write_file_with_security);
}
CommandResult write_binary(const json::Value& arguments) {
  return with_security(arguments, write_binary_with_security);
}
CommandResult read_dir(const json::Value& arguments) {
  return with_security(arguments, read_dir_with_security);
}
CommandResult mkdir(const json::Value& arguments) {
  return with_security(arguments, mkdir_with_security);
}
CommandResult remove(const json::Value& arguments) {
  return with_security(arguments, remove_with_security);
}
CommandResult exists(const json::Value& arguments) {
  return with_security(arguments, exists_with_security);
}
CommandResult stat(const json::Value& arguments) {
  return with_security(arguments, stat_with_security);
}

std::expected<void, runtime::RegisterError> register_commands(runtime::Runtime& runtime) {
  // The bodies wait on the file system, so they are registered for the blocking pool. The first
  // refused name ends the loop and is returned; commands registered before it are not taken back
  // here.
  for (const auto& command : commands) {
    auto registered =
        runtime.register_async(std::string(command.name), plugin::on_blocking_pool(command.body));
    if (!registered) return registered;
  }
  return {};
}

}  // namespace ravu::fs
