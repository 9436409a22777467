#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/core/assets/embedded.hpp"
#include "ravu/core/assets/local_asset.hpp"
#include "ravu/core/assets/mounts.hpp"
#include "ravu/core/config/window.hpp"
#include "ravu/core/host/platform.hpp"
#include "ravu/core/host/tray.hpp"
#include "ravu/core/runtime/assembly.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/owner.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/runtime/transport.hpp"
#include "ravu/core/security/capability.hpp"
#include "ravu/core/ui/native_ui.hpp"
#include "ravu/core/ui/view.hpp"

namespace platform::async {
class Runtime;
}

// The process-wide host record of the framework and the options the application starts it with.
namespace ravu::host {

// The splash page shown while the other windows wait.
struct SplashOptions {
  std::string html;
  std::uint32_t width = 0, height = 0;
};

// Everything the application contributes to the run routine, moved into it once.
struct RunOptions {
  std::string identifier;
  std::vector<config::WindowConfig> windows;
  // Appended after the file-system descriptors.
  std::vector<capability::PermissionDescriptor> permissions;
  std::vector<std::unique_ptr<plugin::Plugin>> plugins;
  std::optional<std::string> icon;
  std::optional<std::string> csp, dev_csp;
  std::optional<SplashOptions> splash;
  std::span<const asset::EmbeddedAsset> assets;
  std::string_view bridge_script;
  std::string_view extra_script;
  std::string_view capabilities;
  std::function<std::expected<void, runtime::RegisterError>(runtime::AppCommands&)>
      register_commands;
  std::function<std::expected<void, ui::ViewError>(ui::Views&)> register_views;
  // The environment variable whose presence marks a smoke-test run.
  std::optional<std::string_view> smoke_env;
  bool keep_alive_when_all_windows_closed = false;
  bool inject_lifecycle = false;
  bool devtools_enabled = false;
  bool isolation = false;
};

// One window of the application as the host keeps it, shared by the window list and whoever
// copied it out. Only the native id changes after recording, and any thread may read it.
struct HostedWindow {
  owner::WindowOwner owner;
  config::WindowConfig config;  // the entry's effective form
  NativeIdCell native_id;
  std::shared_ptr<runtime::WindowHost> host;
  std::string url, title, background;
  bool opened_at_runtime = false;

  bool is_native_view() const { return config.view.has_value(); }
  std::int32_t id() const { return native_id->load(); }
};

using WindowRef = std::shared_ptr<HostedWindow>;

// The running host: installed once by the run routine and never removed, so that a pointer to
// it stays valid for the life of the process. Fields without a lock are fixed once installed;
// each mutable field has its own mutex and no code holds two of them, except the splash list's
// holder, which looks windows up.
struct Host {
  std::shared_ptr<NativePlatform> platform;
  std::string identifier;
  std::string bindings_script;
  std::vector<std::unique_ptr<plugin::Plugin>> plugins;
  std::vector<std::shared_ptr<plugin::WindowLifecycle>> window_lifecycles;
  std::optional<std::string> splash;
  std::optional<std::string> csp;
  std::shared_ptr<runtime::Runtime> runtime;
  std::shared_ptr<ui::NativeUi> native_ui;
  std::shared_ptr<security::SecurityManager> security;
  std::span<const asset::EmbeddedAsset> assets;
  std::string injected_script;
  std::optional<std::string> icon;
  local_asset::Registry local_assets;
  asset_mount::Registry asset_mounts;
  bool keep_alive_when_all_windows_closed = false;
  std::optional<transport::IsolationKey> isolation_key;
  bool devtools_enabled = false;

  mutable std::mutex splash_mutex;
  std::vector<std::string> splash_hidden_labels;

  mutable std::mutex windows_mutex;
  std::vector<WindowRef> windows;

  // The tray that is shown; never held together with the windows' lock.
  std::mutex tray_mutex;
  std::optional<TrayIcon> tray;

  WindowRef window_for_label(std::string_view label) const;
  WindowRef window_for_owner(const owner::WindowOwner& owner) const;
  // The first window whose native id is positive and equals `id`.
  WindowRef window_for_native_id(std::int32_t id) const;
  // The first window still waiting for its native window.
  WindowRef first_uncreated() const;
  // A copy of the list, in creation order.
  std::vector<WindowRef> snapshot() const;
};

// The installed host, or null before the run routine installed it. Any thread.
Host* installed_host();
// Installs the host; false, keeping the first one, when one is installed already.
bool install_host(std::unique_ptr<Host> host);

// A new emitter on the running runtime; `not_running` before the host is installed.
Result<runtime::EventEmitter> event_emitter();
// The host's native UI runtime; `not_running` before the host is installed.
Result<std::shared_ptr<ui::NativeUi>> native_ui();
// Asks the application to quit; any thread; nothing before the host is installed.
void request_quit();

// The development URL from RAVU_DEV_URL: none when unset, empty or not UTF-8.
std::optional<std::string> development_url();

// Hands a native UI batch of the owner's view to the main thread, without waiting; there it is
// applied to the owner's window when that window still exists. Any thread.
void apply_native_batch(const owner::WindowOwner& owner, std::string batch);

}  // namespace ravu::host
