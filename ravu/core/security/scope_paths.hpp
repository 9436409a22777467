#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ravu/core/security/persistence.hpp"

// The two path functions that file grants rest on. They read the environment and the file system
// afresh on every call and keep nothing; any thread may call them.
namespace ravu::security {

// HOME when it is set and not empty, else "/tmp".
std::filesystem::path home_dir();

// The namespace directory of the application under the root (its data or configuration
// directory), or none when it cannot be named.
std::optional<std::filesystem::path> path_variable(std::string_view identifier,
                                                   persistence::PersistenceRoot root);

// The absolute form of a path with every symbolic link resolved, for a path that need not exist:
// its nearest existing ancestor is resolved and the missing names are appended unchanged. None
// when an ancestor cannot be examined or a missing name is a dangling link.
std::optional<std::filesystem::path> resolve_path_for_scope(const std::filesystem::path& path);

// A scope pattern with its leading variable ($HOME, $TEMP, $FONT, $APPDATA, $APPCONFIG, $DESKTOP,
// $DOWNLOAD) replaced by the resolved directory, the rest following with no separator added. A
// pattern without a known variable is returned as it is; none when the directory cannot be
// resolved. `identifier` names the application's own directories.
std::optional<std::string> resolve_path_pattern(std::string_view pattern,
                                                std::string_view identifier);

}  // namespace ravu::security
