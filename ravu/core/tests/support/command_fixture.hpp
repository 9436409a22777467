#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::testing {

// A command runtime on one worker thread with the window "main" open, whose security manager
// lets "main" call every command. Tests add the path scopes and register the commands they need,
// then call commands the way native code does, through the runtime with a caller's context.
class CommandFixture {
 public:
  CommandFixture();
  ~CommandFixture();

  std::shared_ptr<security::SecurityManager> security =
      std::make_shared<security::SecurityManager>();
  async::Runtime executor{{.name = "ravu-command-test", .threads = 1}};
  std::optional<async::queue::Receiver<runtime::HostDelivery>> deliveries;
  std::unique_ptr<runtime::Runtime> runtime;
  owner::WindowOwner main;

  // Runs the command as the owner's page would, and waits for its answer.
  runtime::CommandResult call(std::string command, json::Value arguments);
  runtime::CommandResult call_as(const std::optional<owner::WindowOwner>& caller,
                                 std::string command, json::Value arguments);
  // Allows the paths below the directory for the window "main" under the scope kind.
  void allow(std::string_view kind, const std::string& directory);
};

// The answer of a command that must succeed; its error ends the test there.
json::Value answer(runtime::CommandResult result,
                   std::source_location where = std::source_location::current());
// The error text of a command that must fail; an answer ends the test there.
std::string refusal(runtime::CommandResult result,
                    std::source_location where = std::source_location::current());

// The arguments object {"path": path}.
json::Value path_argument(std::string_view path);

}  // namespace ravu::testing
