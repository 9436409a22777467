#pragma once

#include <filesystem>
#include <optional>

// The installation's shared data directory, which child processes learn from the environment.
namespace ravu::resource_dir {

// For a program installed as PREFIX/bin/NAME, the directory PREFIX/share/NAME when it exists;
// none for a program in a directory not named "bin" or without that directory.
std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& program);

// The same for the running program.
std::optional<std::filesystem::path> resource_dir();

// Sets RAVU_RESOURCE_DIR to the resource directory, when there is one, and RAVU_WEBVIEW_ORIGIN to
// "ravu://app". Called once, first in the run routine, before any other thread exists.
void export_env();

}  // namespace ravu::resource_dir
