#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/plugin.hpp"

// The plug-in "single-instance": one process per lock id is the running instance. The holder
// keeps a lock file in the temporary directory with its process id and the port of a loopback
// activation listener; a later process that finds the holder alive forwards its command-line
// URLs and files there instead of taking the lock, and the holder raises them as lifecycle events.
namespace ravu::plugins::single_instance {

// The directory of the lock files: TMPDIR, else TMP, else "/tmp"; an empty variable counts as
// unset, so an empty TMPDIR never puts the lock into the root directory.
std::string lock_directory();

// The URLs and files of an activation, as sent and as received.
struct Activation {
  std::vector<std::string> urls;
  std::vector<std::string> files;
};

// {"urls":[...],"files":[...]} without white space.
std::string write_activation(const Activation& activation);
// Both keys optional; a present key must hold an array of strings. Nothing for anything else.
std::optional<Activation> parse_activation(std::string_view payload);

// The arguments of a launch sorted into an activation: URLs as they are, other arguments only when
// they name a file that can be opened for reading now; arguments that are not UTF-8 are dropped.
Activation classify_arguments(const std::vector<std::string>& arguments);

// The command-line arguments of this process without the program name.
std::vector<std::string> process_arguments();

// The longest an activation may take to arrive, and its largest size: a peer that never finishes
// must not hold up later activations or the listener's stop.
inline constexpr int activation_timeout_ms = 2000;
inline constexpr std::size_t activation_limit = 64 * 1024;

// How long a launch that handed over its activation waits for the holder to close the
// connection: the holder learns the sender's user from the sender's socket, which the system
// stops attributing to a user soon after the sender has closed its end.
inline constexpr int handover_wait_ms = 3 * activation_timeout_ms;

class State;

class SingleInstancePlugin : public plugin::Plugin {
 public:
  // `arguments` gives what a second launch forwards; the process's own arguments by default.
  explicit SingleInstancePlugin(
      std::function<std::vector<std::string>()> arguments = process_arguments);
  // Releases the lock.
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
  // Keeps the emitter through which activations are raised.
  std::expected<void, std::string> initialize(plugin::InitContext& context) override;
  // Releases the lock and forgets the emitter.
  void teardown() override;

  // The command handlers, callable on any thread; each blocks its caller while it works.
  runtime::CommandResult acquire(const json::Value& arguments);
  // Hands this launch's arguments to the live holder of the lock `id`, as a refused `acquire`
  // does, but takes no lock when there is none: whether a holder runs. A launch asks this before
  // it opens anything that the holder owns.
  std::expected<bool, std::string> hand_over(std::string_view id);
  runtime::CommandResult release();
  bool is_locked() const;
  // The activation port of the held lock, 0 without a listener or a lock.
  std::uint16_t port() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ravu::plugins::single_instance
