#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/src/descriptor.hpp"
#include "platform/src/error.hpp"

namespace platform::files {

// How `write_atomic` makes its file.
struct AtomicWrite {
  // The permission bits the file gets, exactly and whatever the umask, also when a file of that
  // name existed with other bits. Without them the file is its owner's alone (0600 less the
  // umask), like every data file.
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

// A file that lives in this process's memory only, holding `bytes`, for a library that reads its
// data from a path: fonts and icons that come inside the program. It lasts while `descriptor` is
// open, and `path` names it to this process alone. `name` only labels it in the process's
// listings.
struct MemoryFile {
  Descriptor descriptor;
  std::string path;
};
Result<MemoryFile> memory_file(std::string_view name, std::string_view bytes);

// Data files and folders are their owner's alone: mail, keys and sign-ins live in them. The
// functions below make them so, and are the one place that decides their modes. Any thread may
// call them.

// Creates `folder`, and each missing folder above it, readable by its owner alone (0700); an
// existing `folder` is made so too, the folders above it are left as they are.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Creates an empty file at `path`, or opens the one there without changing its content, and
// leaves it readable by its owner alone (0600). A symbolic link at `path` is refused.
Result<void> make_private_file(const std::filesystem::path& path);

// Takes the group's and others' permission bits off the file or folder at `path`, without
// following a symbolic link; gives whether it had any. A missing path has none.
Result<bool> keep_private(const std::filesystem::path& path);

// `keep_private` for `root` and everything below it, not following symbolic links: the check
// of a data folder at start. Gives the paths that had modes wider than their owner's.
Result<std::vector<std::filesystem::path>> keep_private_tree(const std::filesystem::path& root);

// Succeeds when this process may create and remove files in `folder`; otherwise the error says
// why (a read-only file system, a folder of someone else's). Any thread may call it.
Result<void> check_writable(const std::filesystem::path& folder);

}  // namespace platform::files
