#include "server/src/workspaces/data_folder.hpp"

#include <cerrno>
#include <format>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"

namespace zarno::server {

Result<void> protect_data_folder(const std::filesystem::path& root) {
  TRY(context(files::make_private_folder(root), "create the data folder"));
  for (const auto& path : TRY(context(files::keep_private_tree(root), "protect the data folder"))) {
    log::warn("data folder", "others could read this; it is now its owner's alone",
              {{"path", path.string()}});
  }
  // A folder that cannot be written stops the start here, with its reason, rather than at the
  // first store that fails to open.
  return files::check_writable(root);
}

namespace {

// The holder's process id as its lock file tells it, or "another process" when it tells none.
std::string holder(int descriptor) {
  char bytes[32] = {};
  const auto read = ::pread(descriptor, bytes, sizeof bytes - 1, 0);
  std::string_view told(bytes, read > 0 ? static_cast<std::size_t>(read) : 0);
  told = text::trim(told);
  if (told.empty()) return "another process";
  return std::format("process {}", told);
}

}  // namespace

Result<DataFolderLock> DataFolderLock::take(const std::filesystem::path& root) {
  const auto path = root / "lock";
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return fail(os_error(errno).context("open the data folder's lock"));
  DataFolderLock lock(descriptor);
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(os_error(errno).context("lock the data folder"));
    return fail(DataFolderError::in_use,
                std::format("the data folder {} is in use by {}; stop it first",
                            quoted(root.string()), holder(descriptor)));
  }
  const auto pid = std::format("{}\n", ::getpid());
  if (::ftruncate(descriptor, 0) != 0 ||
      ::pwrite(descriptor, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds without the id; only the word to a second process is the poorer.
    log::warn("data folder", "the lock does not name this process",
              {{"error", os_error(errno).full()}});
  }
  return lock;
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    release();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() { release(); }

void DataFolderLock::release() {
  // Closing the only descriptor of the open file lets its lock go.
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
}

}  // namespace zarno::server
