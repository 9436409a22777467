/*
 * Reads, replaces and protects files through POSIX calls, turning each errno into an error that
 * names the step and the path. write_atomic goes through fill, which writes and flushes a
 * temporary file, then renames it over the target and flushes the folder. The private-mode
 * functions strip the bits of group and others from what exists and create new entries without
 * them. Descriptor closes the files on the early returns.
 */
#include "platform/src/files.hpp"

#include <array>
#include <cerrno>
#include <format>
#include <ranges>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/descriptor.hpp"

namespace platform::files {
namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;
// The permission bits of the group and of others.
constexpr mode_t kShared = 0077;

// The default argument reads errno at the call, before the body builds strings that could change
// it. Callers that already hold the number pass it instead.
std::unexpected<Error> failed(std::string_view step, const std::filesystem::path& path,
                              int number = errno) {
  return fail(os_error(number).context(std::format("{} {}", step, quoted(path.string()))));
}

// Writes every byte: 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
  // A write may take fewer bytes than it was given, so the rest is offered again; an interrupted
  // one is simply repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

Result<void> fill(const std::filesystem::path& temporary, std::string_view bytes,
                  std::optional<mode_t> mode) {
  Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                         mode.value_or(kPrivateFile)));
  if (file.get() < 0) return failed("create", temporary);
  // open() applies the umask to its mode and ignores the mode when the file is already there, so
  // an exact mode has to be set separately.
  if (mode && ::fchmod(file.get(), *mode) != 0) return failed("set the mode of", temporary);
  if (const int error = write_all(file.get(), bytes)) return failed("write", temporary, error);
  if (::fsync(file.get()) != 0) return failed("flush", temporary);
  // Closed by hand because the destructor would swallow an error that shows up only at the close.
  if (const int error = file.close()) return failed("close", temporary, error);
  return {};
}

}  // namespace

Result<MemoryFile> memory_file(std::string_view name, std::string_view bytes) {
  const std::string label(name);
  Descriptor file(::memfd_create(label.c_str(), MFD_CLOEXEC));
  if (!file.valid()) return failed("create the memory file", label);
  if (const int error = write_all(file.get(), bytes)) {
    return failed("write the memory file", label, error);
  }
  // The path is made from the descriptor's number before the move empties `file`. Moving keeps the
  // number, so the path stays right for as long as the returned descriptor is open.
  auto path = std::format("/proc/self/fd/{}", file.get());
  return MemoryFile{std::move(file), std::move(path)};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  // parent_path() of a bare name such as "notes.txt" is empty, and open() refuses an empty path.
  const std::filesystem::path named = folder.empty() ? "." : folder;
  Descriptor directory(::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) return failed("flush", named);
  return {};
}

Result<void> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                          const AtomicWrite& how) {
  const std::filesystem::path temporary =
      how.temporary.value_or(std::filesystem::path(target) += ".tmp");
  auto written = fill(temporary, bytes, how.mode);
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    // The error is built before the unlink below, which may set errno anew.
    written = failed("replace", target);
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  return sync_folder(target.parent_path());
}

Result<std::string> read(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return failed("open", path);
  std::string content;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed("read", path);
    }
    // Zero bytes mean the end of the file. Its size is not asked for beforehand, so a file that
    // grows while it is read is handled too.
    if (got == 0) return content;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

Result<bool> keep_private(const std::filesystem::path& path) {
  struct stat status{};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    return failed("look at", path);
  }
  // chmod() follows symbolic links, so a link is left alone here and its target keeps its mode.
  if (S_ISLNK(status.st_mode) || (status.st_mode & kShared) == 0) return false;
  // 07700 keeps the owner's bits and the set-id and sticky bits: 0755 becomes 0700 and 0644
  // becomes 0600.
  if (::chmod(path.c_str(), status.st_mode & 07700) != 0) return failed("protect", path);
  return true;
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  // Collects the missing levels from the deepest upwards. With only "a" present, "a/b/c" gives
  // "a/b/c" and "a/b", which the reversed loop below then creates in the order that mkdir needs.
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    std::error_code error;
    if (std::filesystem::exists(at, error)) break;
    missing.push_back(at);
    // The root folder is its own parent, so the walk would not end there by itself.
    if (at == at.parent_path()) break;
  }
  for (const auto& level : std::views::reverse(missing)) {
    // EEXIST is accepted because another process may create the level between the check and this
    // call.
    if (::mkdir(level.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
      return failed("create", level);
    }
  }
  TRY(keep_private(folder));
  return {};
}

Result<void> make_private_file(const std::filesystem::path& path) {
  // Without O_TRUNC the content of an existing file survives, and with O_CREAT the mode counts for
  // a new file only, hence the check of the bits below.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFile));
  if (file.get() < 0) return failed("create", path);
  struct stat status{};
  if (::fstat(file.get(), &status) != 0) return failed("look at", path);
  if ((status.st_mode & kShared) != 0 && ::fchmod(file.get(), status.st_mode & 07700) != 0) {
    return failed("protect", path);
  }
  if (const int error = file.close()) return failed("close", path, error);
  return {};
}

Result<std::vector<std::filesystem::path>> keep_private_tree(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> widened;
  if (TRY(keep_private(root))) widened.push_back(root);
  std::error_code error;
  // The status is taken without following links, so a root that is a link or a plain file ends
  // here with no walk.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, error))) {
    return widened;
  }
  std::filesystem::recursive_directory_iterator walk(root, error);
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    if (TRY(keep_private(walk->path()))) widened.push_back(walk->path());
  }
  // An increment that fails turns the iterator into the end iterator, so the loop stops as if
  // finished and only `error` tells the difference.
  if (error)
    return fail(
        os_error(error.value()).context(std::format("look into {}", quoted(root.string()))));
  return widened;
}

Result<void> check_writable(const std::filesystem::path& folder) {
  // Adding or removing an entry takes both the write and the search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return failed("write in", folder);
  return {};
}

}  // namespace platform::files
