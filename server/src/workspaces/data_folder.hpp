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

}  // namespace zarno::server
