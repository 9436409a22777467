/*
 * Carries the application from its options to its end on the calling thread. `run` first builds
 * the worker runtime, the command runtime, the native UI and the page script, and until the host
 * record is installed a failure simply returns. From then on success and failure share one
 * teardown: windows and services go first, then the channels, the tray and the platform's
 * application, and the workers last. The helpers above `run` put a time limit on each wait for the
 * workers, so that a stuck handler cannot hold these waits for ever.
 */
#include "ravu/core/host/run.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <format>
#include <iterator>
#include <mutex>
#include <ranges>
#include <thread>

#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/assets/protocol.hpp"
#include "ravu/core/assets/resource_dir.hpp"
#include "ravu/core/config/app_config.hpp"
#include "ravu/core/config/build_settings.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/host/badge.hpp"
#include "ravu/core/host/console.hpp"
#include "ravu/core/host/delivery.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/isolation_bridge.js.hpp"
#include "ravu/core/host/page_bridge.js.hpp"
#include "ravu/core/host/page_script.hpp"
#include "ravu/core/host/service_events.hpp"
#include "ravu/core/host/tray.hpp"
#include "ravu/core/host/window_commands.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/runtime/bindings.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/security/cors.hpp"
#include "ravu/core/security/fs_commands.hpp"
#include "ravu/core/security/isolation.hpp"
#include "ravu/core/ui/runtime_windows.hpp"

namespace ravu::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// `wind_down` spends the three limits one after the other, so its timed waits add up to about 6 s
// at most (3 + 1 + 2). The shut-down of the asset mounts and the plug-ins' teardown are not
// covered by them.
constexpr auto runtime_shutdown_limit = 3s;
constexpr auto delivery_limit = 1s;
constexpr auto worker_limit = 2s;
// The command runtime's own grace for requests in flight, inside the limit above.
constexpr auto request_grace = 2s;
constexpr std::uint8_t clean_exit_state = 2;

// The process's arguments, the program path first.
std::vector<std::string> process_arguments() {
  // Each argument in this file ends with a NUL, so the split leaves an empty piece at the end,
  // which is dropped: "app", NUL, "a", NUL gives "app", "a" and "". Empty arguments in the middle
  // stay. A file that cannot be read gives an empty list.
  const std::string bytes = platform::files::read("/proc/self/cmdline").value_or("");
  std::vector<std::string> arguments;
  for (auto part : std::views::split(bytes, '\0')) arguments.emplace_back(part.begin(), part.end());
  if (!bytes.empty() && bytes.back() == '\0') arguments.pop_back();
  return arguments;
}

// Accepts an argument by the form of its scheme alone. "ab:1" passes and "--flag" does not, having
// no colon; a leading colon is an empty scheme and fails too. A one-letter scheme needs "//", so a
// drive path such as "C:\x" is not taken for a URL.
bool is_url_argument(std::string_view argument) {
  if (!utf8::valid(argument) || argument.find('\0') != std::string_view::npos) return false;
  auto colon = argument.find(':');
  if (colon == std::string_view::npos || colon < 1) return false;
  auto scheme = argument.substr(0, colon);
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme.front())) return false;
  for (char c : scheme.substr(1)) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return scheme.size() > 1 || argument.substr(colon + 1).starts_with("//");
}

// Runs the task on the runtime and waits for it from this thread, for at most `limit`, so that
// workers held by a stuck handler cannot hold the caller too. None when the time ran out; the
// task then goes on by itself.
template <class T>
std::optional<T> wait_bounded(async::Runtime& executor, async::Task<T> task,
                              Clock::duration limit) {
  // Shared between the waiting caller and the task: after a timeout the caller leaves, and the
  // task still writes its value here.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> value;
  };
  auto outcome = std::make_shared<Outcome>();
  // The coroutine takes the task and the outcome as parameters, which live in its own frame.
  // Captures would live in this local closure, which may be gone while the coroutine is still
  // running.
  auto run = [](async::Task<T> task, std::shared_ptr<Outcome> outcome) -> async::Task<void> {
    auto value = co_await std::move(task);
    std::scoped_lock lock(outcome->mutex);
    outcome->value.emplace(std::move(value));
    outcome->done.notify_all();
  };
  executor.spawn(run(std::move(task), outcome)).detach();
  std::unique_lock lock(outcome->mutex);
  // The predicate covers a task that finished before the wait began as well as a spurious wake-up.
  // After a timeout the value is still empty, so the return below gives none.
  outcome->done.wait_for(lock, limit, [&] { return outcome->value.has_value(); });
  return std::move(outcome->value);
}

// Destroys the runtime, which cancels its tasks and joins its threads, waiting at most `limit`;
// a runtime whose threads are still held after that is left to the end of the process.
void destroy_bounded(std::unique_ptr<async::Runtime> executor, Clock::duration limit) {
  // Shared because the thread may be detached and then set the flag after this function has
  // returned. The flag is polled, as `std::thread` has no join with a time limit.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread destroyer([executor = std::move(executor), finished]() mutable {
    executor.reset();
    finished->store(true);
  });
  auto deadline = Clock::now() + limit;
  while (!finished->load() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  if (finished->load()) {
    // The thread has nothing left to do but end, so this join is short.
    destroyer.join();
  } else {
    // A thread object destroyed while still joinable would terminate the process.
    destroyer.detach();
  }
}

// Sorts an assembly failure into one of the host's own errors and passes the original along. A
// kind that is not tested for here counts as a failed plug-in initialization.
Error assembly_error(const Error& error) {
  using runtime::AssembleError;
  if (error.is(AssembleError::command_registration)) {
    return host_error(HostError::register_command, error);
  }
  if (error.is(AssembleError::capability)) return host_error(HostError::capability, error);
  if (error.is(AssembleError::plugin_registration)) {
    return host_error(HostError::plugin_registration, error);
  }
  return host_error(HostError::plugin_initialization, error);
}

// Registers command group after command group and stops at the first refusal. This runs before the
// host record is installed, so the handlers look the host up when they are called instead of
// capturing it now.
Result<void> register_built_ins(runtime::Runtime& runtime) {
  auto registered = [](std::expected<void, runtime::RegisterError> outcome) -> Result<void> {
    if (!outcome) return std::unexpected(host_error(HostError::register_command));
    return {};
  };
  TRY(registered(runtime.register_sync("__app:set_badge", [](const json::Value& arguments) {
    auto* host = installed_host();
    // Without an installed host the badge code receives a null platform.
    return set_badge(arguments, host != nullptr ? host->platform.get() : nullptr);
  })));
  TRY(registered(runtime::register_webview_commands(runtime)));
  TRY(registered(fs::register_commands(runtime)));
  // Gives the registry of the installed host, or null while there is none.
  TRY(registered(local_asset::register_command(runtime, []() -> local_asset::Registry* {
    auto* host = installed_host();
    return host != nullptr ? &host->local_assets : nullptr;
  })));
  return registered(register_window_commands(runtime));
}

// The command bindings of the page: the file-system commands, every plug-in's and the
// application's.
std::string bindings_script(const std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
                            const std::vector<runtime::CommandTypeMetadata>& app_commands) {
  return bindings::render_registered_browser({fs::command_names.begin(), fs::command_names.end()},
                                             plugins, app_commands);
}

// Lists the views that the windows name, in window order and with repeats; a window without a view
// adds nothing.
std::vector<std::string> configured_views(const std::vector<config::WindowConfig>& windows) {
  std::vector<std::string> views;
  for (const auto& window : windows) {
    if (window.view) views.push_back(*window.view);
  }
  return views;
}

// The callback keeps a reference to the host, so the record must outlive its use. Each call builds
// a new context, which picks up the transport port as it is then; the isolation key in it is a
// view into the record and not a copy.
void install_asset_protocol(Host& host) {
  ffi_asset::install_host([&host] {
    ffi_asset::ResolutionContext context{
        .assets = host.assets,
        .bindings_script = host.bindings_script,
        .local_assets = &host.local_assets,
        .mounts = &host.asset_mounts,
        .csp = host.csp,
    };
    if (host.splash) context.splash = *host.splash;
    context.stream_port = host.runtime->state()->channels().transport_port();
    if (host.isolation_key) {
      context.isolation_key =
          std::string_view(host.isolation_key->data(), host.isolation_key->size());
    }
    return context;
  });
}

// Takes every recorded window out of the host and the runtime, leaving its native window to the
// platform's own end.
void remove_windows(Host& host) {
  // The labels are gathered before the first removal, so no window is removed during the walk over
  // the records.
  std::vector<std::string> labels;
  for (const auto& window : host.snapshot()) labels.push_back(window->owner.label);
  for (const auto& label : labels) remove_window(host, label, false);
}

// The first step of shut-down, while the windows' hooks can still read their hosts.
void shutdown_host(Host& host) {
  // A launch that handed itself to the running instance would write the state it read at its
  // start over what that instance keeps.
  if (!host.platform->handed_over()) save_window_state(host);
  // The window state has to be saved before this, while the host still records its windows.
  remove_windows(host);
  stop_all_managed_processes();
  // Reached only after a start-up that succeeded; the failure path in `run` removes windows and
  // stops services without setting this state.
  diagnostics::set_lifecycle_state(clean_exit_state);
}

// Winds the runtimes down within their limits; the count of lost responses, if any.
std::optional<std::uint64_t> wind_down(Host& host, std::unique_ptr<async::Runtime> executor,
                                       async::JoinHandle<void> delivery) {
  std::optional<std::uint64_t> lost;
  // The result has two layers. The outer one is empty when the time ran out, and the inner one is
  // an error when responses were lost. Only the second case yields a count, so a timeout alone is
  // logged and does not make `run` fail.
  auto finished = wait_bounded(*executor, host.runtime->shutdown(), runtime_shutdown_limit);
  if (!finished) {
    log::warn("ravu", "shutdown timed out with in-flight tasks; exiting anyway");
  } else if (!*finished) {
    lost = finished->error().count;
  }
  // The task gets up to a second to end after the abort, checked every 5 ms, before the mounts and
  // plug-ins are taken down.
  delivery.abort();
  for (auto deadline = Clock::now() + delivery_limit;
       !delivery.finished() && Clock::now() < deadline;) {
    std::this_thread::sleep_for(5ms);
  }
  host.asset_mounts.shutdown();
  // Reverse order takes a plug-in down before the ones listed ahead of it.
  for (auto& plugin : host.plugins | std::views::reverse) plugin->teardown();
  // The workers go last, because the shut-down and delivery tasks above run on them.
  destroy_bounded(std::move(executor), worker_limit);
  return lost;
}

}  // namespace

void stop_all_managed_processes() { process_services().stop_all(); }

// Keeps the program path unchecked and filters the rest. For example "app", "--flag", "x:1",
// "ab:1" becomes "app", "ab:1". An empty input gives an empty list, which also keeps `front` and
// `subspan(1)` within bounds.
std::vector<std::string> launch_arguments(std::span<const std::string> process_arguments) {
  std::vector<std::string> arguments;
  if (process_arguments.empty()) return arguments;
  arguments.push_back(process_arguments.front());
  for (const auto& argument : process_arguments.subspan(1)) {
    if (is_url_argument(argument)) arguments.push_back(argument);
  }
  return arguments;
}

Result<void> run(RunOptions options, std::shared_ptr<NativePlatform> platform) {
  log::info("ravu", "startup timing",
            {{"event", "app-process-start"}, {"timestamp_ms", unix_ms()}});
  resource_dir::export_env();
  if (auto valid = config::validate_window_configs(options.windows); !valid) {
    return std::unexpected(host_error(HostError::config, valid.error()));
  }
  auto dev_url = development_url();
  // Only the variable's presence counts; one set to an empty text turns the smoke run on as well.
  bool smoke = options.smoke_env && std::getenv(std::string(*options.smoke_env).c_str()) != nullptr;

  std::unique_ptr<async::Runtime> executor;
  // Construction reports failure by exception, which becomes an ordinary error result here.
  try {
    executor =
        std::make_unique<async::Runtime>(async::Runtime::Options{.name = "ravu", .threads = 2});
  } catch (const std::exception& failure) {
    return std::unexpected(host_error(HostError::async_runtime, Error(failure.what())));
  }
  // The command runtime sends its responses into this queue from now on. Its reader starts only
  // after the host record is installed, and until then the unbounded queue holds what arrives.
  auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
  auto commands =
      std::make_shared<runtime::Runtime>(runtime::RuntimeLimits{.shutdown_grace = request_grace},
                                         runtime::DeliverySender(sender), *executor);
  TRY(register_built_ins(*commands));

  // The capability set names the build's service addresses through placeholders.
  auto capability = config::fill_capability(options.capabilities);
  if (!capability) return std::unexpected(host_error(HostError::capability, capability.error()));
  auto descriptors = fs::permission_descriptors();
  std::ranges::move(options.permissions, std::back_inserter(descriptors));
  auto assembled = runtime::assemble_runtime(*commands, std::move(descriptors), options.plugins,
                                             {.capability = std::move(*capability),
                                              .application_id = options.identifier,
                                              .register_commands = options.register_commands});
  if (!assembled) return std::unexpected(assembly_error(assembled.error()));
  // Only the context is used up here; the security state and the command types of `assembled` are
  // still read further down.
  auto lifecycles = std::move(assembled->context).into_window_lifecycles();

  auto native_ui = std::make_shared<ui::NativeUi>(ui::NativeUi::Options{
      .runtime = executor.get(),
      .framework = std::make_shared<ui::RuntimeWindows>(*commands, assembled->security),
      .persistence = {.namespace_path = options.identifier},
  });
  // An application that registers no views gets a registrar that does nothing, so the views named
  // by its windows pass through the same call.
  auto register_views = options.register_views
                            ? options.register_views
                            : [](ui::Views&) -> std::expected<void, ui::ViewError> { return {}; };
  if (auto views = native_ui->register_views(register_views, configured_views(options.windows));
      !views) {
    return std::unexpected(host_error(HostError::view, views.error().error()));
  }
  std::optional<transport::IsolationKey> isolation_key;
  if (options.isolation) {
    auto key = isolation::generate_key();
    // The size check matters for the copy below, which writes as many elements as the source has
    // and does not look at the size of its target.
    if (!key || key->size() != isolation::key_size) {
      return std::unexpected(host_error(HostError::entropy));
    }
    isolation_key.emplace();
    std::ranges::copy(*key, isolation_key->begin());
  }
  // Needed twice: as a part of the page script, and by itself in the host record for the asset
  // protocol.
  auto bindings = bindings_script(options.plugins, assembled->command_types);
  // The framework's bridge serves pages unless the application brings its own; with isolation on,
  // its messages leave through the isolation frame.
  std::string bridge(options.bridge_script.empty() ? embedded::page_bridge_js
                                                   : options.bridge_script);
  // The isolation part is put in front so that it runs before the bridge, the application's own
  // bridge included.
  if (options.isolation) bridge = std::string(embedded::isolation_bridge_js) + bridge;
  auto page_script = TRY(injected_bridge(bridge, dev_url.has_value() || options.inject_lifecycle,
                                         bindings, smoke, options.extra_script));
  // The platform takes the icon path as NUL-terminated text, where an inner NUL would cut it
  // short.
  if (options.icon && options.icon->find('\0') != std::string::npos) {
    return std::unexpected(host_error(HostError::nul, Error("the icon path holds a NUL byte")));
  }
  // The development policy applies only when there is both a development address and such a
  // policy; otherwise the normal one holds, in development too.
  auto csp = dev_url && options.dev_csp ? options.dev_csp : options.csp;
  auto startup =
      TRY(startup_windows(*commands, *platform, options.splash, options.windows, dev_url));
  auto origins = cors::populate_cors_allowlist(dev_url, options.windows).origins();
  // A window counts when it is created at start and names no native view, that is, when it will
  // show a page at once.
  bool web_at_start = std::ranges::any_of(options.windows, [](const config::WindowConfig& window) {
    return window.create && !window.view;
  });
  if (auto channels = commands->state()->channels().start(origins, web_at_start); !channels) {
    return std::unexpected(host_error(HostError::stream_transport, channels.error()));
  }

  // The options are used up from here on: plug-ins, splash text and icon move into the record.
  // Steps that read them, such as the bindings and the start-up windows, must stay above.
  auto record = std::make_unique<Host>();
  record->platform = platform;
  record->identifier = options.identifier;
  record->bindings_script = std::move(bindings);
  record->plugins = std::move(options.plugins);
  record->window_lifecycles = std::move(lifecycles);
  if (options.splash) record->splash = std::move(options.splash->html);
  record->csp = std::move(csp);
  record->runtime = commands;
  record->native_ui = native_ui;
  record->security = assembled->security;
  record->assets = options.assets;
  record->injected_script = std::move(page_script);
  record->icon = std::move(options.icon);
  record->keep_alive_when_all_windows_closed = options.keep_alive_when_all_windows_closed;
  record->isolation_key = isolation_key;
  record->devtools_enabled = dev_url.has_value() || options.devtools_enabled;
  record->splash_hidden_labels = std::move(startup.splash_hidden_labels);
  record->windows = std::move(startup.records);
  // Taken before ownership passes to `install_host`; the rest of the routine works through this
  // pointer.
  auto* host = record.get();
  if (!install_host(std::move(record))) {
    return std::unexpected(host_error(HostError::already_running));
  }
  install_asset_protocol(*host);
  auto delivery = executor->spawn(deliver_responses(std::move(receiver)));

  bool tray_installed = false;
  // Start-up sits in a lambda called on the spot, so that an early return or a `TRY` leaves only
  // the start-up and the teardown below still runs.
  auto started = [&]() -> Result<void> {
    // The services start after the record is installed, because service events that find no host
    // are dropped.
    if (auto services = process_services().start_autostart(); !services) {
      return std::unexpected(host_error(HostError::service, Error(services.error())));
    }
    if (!platform->load_application(options.identifier)) {
      return std::unexpected(host_error(HostError::app_kit_initialization));
    }
    install_startup_tray(*host);
    tray_installed = true;
    TRY(create_windows(*host));
    // If no window is recorded under the splash label after creation, the windows hidden for the
    // splash are shown now instead of waiting for it.
    if (host->splash && !host->window_for_label(splash_label)) show_splash_hidden_windows(*host);
    platform->run_application(launch_arguments(process_arguments()));
    // Also when the platform did not say "before-quit": work that asks whether its window lives
    // must hear no once the loop has ended.
    host->runtime->begin_closing();
    return {};
  }();
  // A start-up that failed releases the windows recorded so far, and stops the services that
  // started before it failed.
  if (started) {
    shutdown_host(*host);
  } else {
    remove_windows(*host);
    stop_all_managed_processes();
  }
  host->runtime->state()->channels().reset();
  if (tray_installed) remove_tray_icon();
  platform->release_application();
  auto lost = wind_down(*host, std::move(executor), std::move(delivery));
  // A start-up error is returned only after the full teardown, and it takes precedence over lost
  // responses.
  TRY(started);
  if (lost) return std::unexpected(responses_lost(*lost));
  log::info("ravu", "clean shutdown");
  return {};
}

}  // namespace ravu::host
