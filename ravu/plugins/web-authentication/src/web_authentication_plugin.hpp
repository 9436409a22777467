#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/plugins/web-authentication/src/error.hpp"

// The plug-in "web-authentication": a sign-in through the user's default browser. Its command
// opens an authorisation URL and waits until a URL of the caller's callback scheme comes back as
// the event "lifecycle:open-url", then answers {"Ok": url} exactly as it arrived, or
// {"Err": error}. One sign-in runs at a time in the process. It knows nothing of OAuth.
namespace ravu::plugins::web_authentication {

// Where the plug-in hears "lifecycle:open-url" events. Any thread may call it; callbacks run on
// the emitting thread.
class OpenUrlEvents {
 public:
  using Callback = std::function<void(const json::Value& payload)>;
  virtual ~OpenUrlEvents() = default;
  virtual std::uint64_t listen(Callback callback) = 0;
  virtual void unlisten(std::uint64_t id) = 0;
};

// The checks before a sign-in: nothing when the URL is an absolute https URL (or http to a
// loopback host) without white space or control characters and the scheme is a valid URL
// scheme; otherwise the reason.
std::optional<std::string> validate(std::string_view url, std::string_view callback_scheme);

// The events the plug-in listens on, shared by its commands; none while the host is not running.
struct PluginEvents {
  std::mutex mutex;
  std::shared_ptr<OpenUrlEvents> events;
};

class WebAuthenticationPlugin : public plugin::Plugin {
 public:
  // With `events`, the plug-in listens there; without, it listens on the application's event
  // emitter once initialised.
  explicit WebAuthenticationPlugin(std::shared_ptr<OpenUrlEvents> events = nullptr);

  std::string_view name() const override { return "web-authentication"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
  std::expected<void, std::string> initialize(plugin::InitContext& context) override;
  void teardown() override;

 private:
  std::shared_ptr<PluginEvents> shared_ = std::make_shared<PluginEvents>();
};

}  // namespace ravu::plugins::web_authentication
