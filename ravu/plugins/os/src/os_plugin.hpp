#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ravu/core/runtime/plugin.hpp"

// The plug-in "os": six commands without arguments that answer one string each about the
// machine: platform, processor architecture, distribution, host name, locale and temporary
// directory. Nothing is cached; each call reads the environment, the file or the program anew.
namespace ravu::plugins::os {

// The PRETTY_NAME value of an os-release text without its surrounding double quotes, or nothing
// when no line begins with "PRETTY_NAME=".
std::optional<std::string> pretty_name(std::string_view os_release);

// LC_ALL, else LANG (each when set and UTF-8, even empty), else "en_US".
std::string locale();

// TMPDIR when it is a UTF-8 absolute path, else "/tmp".
std::string tempdir();

// What "uname -n" prints, trimmed; "unknown" when it fails, an error text when it cannot be
// started. Blocks until it exits, so it runs on the blocking pool.
runtime::CommandResult hostname();

class OsPlugin : public plugin::Plugin {
 public:
  std::string_view name() const override { return "os"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
};

}  // namespace ravu::plugins::os
