#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

#include "platform/src/error.hpp"

namespace platform::files {

// How `write_atomic` makes its file.
struct AtomicWrite {
  // The permission bits the file gets, exactly and whatever the umask, also when a file of that
  // name existed with other bits. Without them a new file gets 0666 less the umask.
  std::optional<mode_t> mode;
  // The sibling that takes the bytes first. Without one it is the target's name with ".tmp"
  // appended. It must lie in the target's folder, or the rename is not atomic.
  std::optional<std::filesystem::path> temporary;
};

// Replaces the file at `target` with `bytes` so that a reader, or the next start after a crash or a
// power cut, finds either the whole old file or the whole new one. The bytes go to the temporary
// sibling, which is flushed to the disk and renamed over the target; then the folder is flushed so
// that the rename lasts. On failure the temporary file is removed, the target is left as it was,
// and the error names the step that failed. Any thread may call it; two writes to one target at
// the same time must not share a temporary name.
Result<void> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                          const AtomicWrite& how = {});

// Flushes the entries of `folder` (the current folder when it is empty) to the disk, so that a
// file just created, linked, renamed or removed in it is still so after a crash or a power cut.
// Any thread may call it.
Result<void> sync_folder(const std::filesystem::path& folder);

// The whole content of a file.
Result<std::string> read(const std::filesystem::path& path);

}  // namespace platform::files
