#pragma once

#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/plugin.hpp"

// The plug-in "opener": hands URLs and files to the desktop's default handlers through
// "xdg-open". Paths and file URLs are opened only inside the caller's file-system scope for this
// plug-in; web and mail URLs need no scope.
namespace ravu::plugins::opener {

// "opener:open" with {target}: a web or mail URL as it is, or a file URL or path once it is
// checked, as the resolved absolute path that was checked. Waits for "xdg-open" on the calling
// thread, so it runs on the blocking pool; the caller's scope is that of the request being
// handled, and without one only URLs open. Answers "ok" or an error text.
runtime::CommandResult open(const json::Value& arguments);

// "opener:reveal" with {path}: opens the folder of the checked path (the path itself when it is
// a directory) in the file manager. Blocks like `open`.
runtime::CommandResult reveal(const json::Value& arguments);

class OpenerPlugin : public plugin::Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string_view version() const override { return plugin::framework_version; }
  // Both commands wait for the child on the runtime's blocking pool, never on a worker.
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
};

}  // namespace ravu::plugins::opener
