#pragma once

#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/plugin.hpp"

// The plug-in "dialog": file and folder pickers, save dialogs, message boxes and questions, each a
// run of zenity. The files picked in an open (save) dialog are granted to the calling window for
// reading (writing) through its security manager, and no other file is.
namespace ravu::plugins::dialog {

// The handlers, one per command. Each waits for zenity on the calling thread, so they run on the
// blocking pool inside the request whose caller they grant to; each answers a JSON result (null
// for a dismissed dialog) or an error text.
runtime::CommandResult open(const json::Value& arguments);
runtime::CommandResult save(const json::Value& arguments);
runtime::CommandResult message(const json::Value& arguments);
// "dialog:ask" and "dialog:confirm": true when the user said yes.
runtime::CommandResult ask_or_confirm(const json::Value& arguments);

class DialogPlugin : public plugin::Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string_view version() const override { return plugin::framework_version; }
  // Every command waits for its dialog on the runtime's blocking pool, never on a worker.
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
};

}  // namespace ravu::plugins::dialog
