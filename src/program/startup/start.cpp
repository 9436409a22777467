#include "src/program/startup/start.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "assets/icons/icon.png.hpp"
#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/config/app_config.hpp"
#include "ravu/core/config/application.json.hpp"
#include "ravu/core/config/build_settings.hpp"
#include "ravu/core/host/run.hpp"
#include "ravu/core/security/application-capability.json.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/host/gtk_platform.hpp"
#include "ravu/plugins/crash/src/crash_plugin.hpp"
#include "ravu/plugins/notification/src/host.hpp"
#include "ravu/plugins/single-instance/src/single_instance_plugin.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/app.hpp"
#include "src/engine/commands.hpp"
#include "src/engine/emitter.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/notifications.hpp"
#include "src/engine/quitting.hpp"
#include "src/engine/taskbar.hpp"
#include "src/main_view/view.hpp"
#include "src/program/startup/plugins.hpp"
#include "src/settings_view/view.hpp"
#include "web/asset_table.hpp"

namespace zarno {

namespace {

// The native views the application registers, by name. The framework refuses a window whose
// view nobody registers, so a window joins the run once its view is here.
constexpr std::array<std::string_view, 3> kViews = {"zarno", "compose", "settings"};

// The configured windows that the application can show.
std::vector<ravu::config::WindowConfig> shown_windows(std::vector<ravu::config::WindowConfig> all) {
  std::erase_if(all, [](const ravu::config::WindowConfig& window) {
    return window.view && !std::ranges::contains(kViews, *window.view);
  });
  return all;
}

// The list with the crash plug-in built from the configuration in place of the unconfigured one
// (or at its end when it has none).
std::vector<std::unique_ptr<ravu::plugin::Plugin>> with_crash_reporting(
    std::vector<std::unique_ptr<ravu::plugin::Plugin>> list,
    const ravu::config::AppConfig& config) {
  auto crash = std::make_unique<ravu::plugins::crash::CrashPlugin>(
      config.identifier, config.version,
      crash_settings(config.plugins.crash, ravu::config::crash_endpoint(),
                     ravu::config::crash_key()));
  auto at = std::ranges::find(list, std::string_view("crash"),
                              [](const auto& plugin) { return plugin->name(); });
  if (at == list.end()) {
    list.push_back(std::move(crash));
  } else {
    *at = std::move(crash);
  }
  return list;
}

Result<void> run_framework(ravu::config::AppConfig config, std::string_view capabilities) {
  ravu::host::RunOptions options;
  options.identifier = config.linux_section.application_id;
  options.windows = shown_windows(std::move(config.app.windows));
  ravu::plugins::notification::set_host({ravu_linux_notification_send,
                                         ravu_linux_notification_withdraw,
                                         ravu_linux_notification_supports_reply});
  options.plugins = with_crash_reporting(generated::plugins(), config);
  options.icon = icon_file(config.bundle);
  options.csp = std::move(config.app.security.csp);
  options.keep_alive_when_all_windows_closed = config.app.keep_alive_when_all_windows_closed;
  options.assets = web::asset_table();
  options.capabilities = capabilities;
  options.register_commands = register_commands;
  options.register_views = app::register_views;
  return ravu::native::run(std::move(options));
}

// Whether an instance already runs and has been handed this launch's arguments. Asked before
// the engine starts: the data is that instance's, and a launch that hands over opens none of it.
// When nobody can say, this launch starts as usual; its window's claim of the lock decides, and
// the engine's hold of the data folder stops it first if the running instance has that folder.
bool handed_to_running_instance(std::string_view identifier) {
  ravu::plugins::single_instance::SingleInstancePlugin probe;
  auto handed = probe.hand_over(identifier);
  if (!handed) log::error("single-instance", handed.error());
  return handed.value_or(false);
}

// The images of the bundle that the program carries inside it, by the names the configuration
// gives them.
struct BundleImage {
  std::string_view name;
  std::string_view bytes;
};
constexpr BundleImage kBundleImages[] = {{"icons/icon.png", embedded::icon_png}};

}  // namespace

std::optional<std::string> icon_file(const ravu::config::BundleConfig& bundle) {
  auto name = bundle.png_icon();
  if (!name) return std::nullopt;
  const auto* image = std::ranges::find(kBundleImages, *name, &BundleImage::name);
  if (image == std::end(kBundleImages)) {
    log::error("zarno", "the program carries no such icon", {{"icon", *name}});
    return std::nullopt;
  }
  // Open until the process ends: the windows read the icon through it whenever they show it.
  static std::vector<platform::files::MemoryFile> open;
  auto file = platform::files::memory_file(*name, image->bytes);
  if (!file) {
    log::error("zarno", "the icon could not be made",
               {{"icon", *name}, {"error", file.error().text()}});
    return std::nullopt;
  }
  open.push_back(std::move(*file));
  return open.back().path;
}

ravu::config::CrashConfig crash_settings(ravu::config::CrashConfig configured,
                                         std::string_view endpoint, std::string_view key) {
  auto fill = [](std::optional<std::string>& value, std::string_view built) {
    if (!value || value->empty()) value = std::string(built);
  };
  fill(configured.endpoint, endpoint);
  fill(configured.ingest_key, key);
  return configured;
}

Result<void> check_windows(std::span<const ravu::config::WindowConfig> windows) {
  if (windows.empty() || windows.front().label != "main") {
    return fail(StartError::invalid_data, "embedded window does not match config");
  }
  return {};
}

Result<void> main() {
  // Before the engine's threads start: a missing bus may change the toolkit's environment.
  GtkPrepareSessionBus();
  auto config = TRY(ravu::config::AppConfig::parse(embedded::application_json));
  TRY(check_windows(config.app.windows));
  auto capabilities = TRY(ravu::config::fill_capability(embedded::application_capability_json));
  if (handed_to_running_instance(config.identifier)) return {};
  auto root = TRY(engine::data_root());
  auto engine = TRY(engine::start(root));
  quitting::quit_on_signals();
  auto outcome = run_framework(std::move(config), capabilities);
  engine.stop();
  return outcome;
}

std::expected<void, ravu::runtime::RegisterError> register_commands(
    ravu::runtime::AppCommands& commands) {
  if (!app::set_emitter(commands.event_emitter())) {
    log::error("zarno", "the event emitter was already set");
  }
  auto emitter = commands.event_emitter();
  taskbar::listen(emitter);
  notifications::register_listener(emitter);
  if (auto registered = taskbar::register_minimize(commands); !registered) return registered;
  return engine::register_commands(commands);
}

}  // namespace zarno

namespace zarno::app {

std::expected<void, ravu::ui::ViewError> register_views(ravu::ui::Views& views) {
  auto app = App::shared();
  if (!app) {
    return std::unexpected(ravu::ui::ViewError(ravu::ui::ViewError::Kind::platform_unavailable,
                                               "zarno", app.error().full()));
  }
  (*app)->install_composer(compose_view::composer());
  if (auto added = main_view::add_view(views, *app, engine::local()->runtime); !added) return added;
  if (auto added = compose_view::register_view(views, *app, engine::local()->runtime); !added) {
    return added;
  }
  return settings_view::add_view(views, *app, engine::local()->runtime);
}

}  // namespace zarno::app
