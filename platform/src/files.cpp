#include "platform/src/files.hpp"

#include <array>
#include <cerrno>
#include <format>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/descriptor.hpp"

namespace platform::files {
namespace {

std::unexpected<Error> failed(std::string_view step, const std::filesystem::path& path,
                              int number = errno) {
  return fail(os_error(number).context(std::format("{} {}", step, quoted(path.string()))));
}

// Writes every byte: 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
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
                         mode.value_or(0666)));
  if (file.get() < 0) return failed("create", temporary);
  if (mode && ::fchmod(file.get(), *mode) != 0) return failed("set the mode of", temporary);
  if (const int error = write_all(file.get(), bytes)) return failed("write", temporary, error);
  if (::fsync(file.get()) != 0) return failed("flush", temporary);
  if (const int error = file.close()) return failed("close", temporary, error);
  return {};
}

}  // namespace

Result<void> sync_folder(const std::filesystem::path& folder) {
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
    if (got == 0) return content;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace platform::files
