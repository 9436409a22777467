#pragma once

#include <filesystem>

#include "platform/src/error.hpp"

namespace zarno::server {

// Makes the data folder at `root` ready before anything in it is opened: created when missing,
// and it and everything in it readable by their owner alone, since it holds the mail, the
// workspaces' keys and the sign-ins. A file or folder whose mode was wider is made private and
// logged as a warning. A folder this process cannot write in is an error. Called once at start,
// from any thread.
Result<void> protect_data_folder(const std::filesystem::path& root);

// Why a data folder could not be held.
enum class DataFolderError {
  // Another process holds it (or another hold of this one).
  in_use,
};

// A data folder held by one server: while a hold lives, no other can be taken on the same folder,
// in this process or another, so that two servers never write one store. The hold is an
// exclusive lock on the file "lock" in the folder, which also names the holding process; the
// system lets it go when the hold is released or destroyed, or the process ends however it ends.
class DataFolderLock {
 public:
  // Holds `root`, which must exist. Fails at once, never waits: with `DataFolderError::in_use`
  // and a text that names the folder and the process holding it when that one is held, else
  // with the system's reason.
  static Result<DataFolderLock> take(const std::filesystem::path& root);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  // Lets the folder go at once; a released hold stays released.
  void release();

 private:
  explicit DataFolderLock(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

}  // namespace zarno::server
