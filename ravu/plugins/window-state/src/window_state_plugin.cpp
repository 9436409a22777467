/*
 * Keeps the state of windows under their labels and puts it back, through four commands and a set
 * of window lifecycle hooks. Both work on one shared `State`, whose manager is empty until
 * `initialize`; before that the commands refuse and the hooks do nothing. A geometry event and the
 * save command each take a numbered reservation under the lock, read the window with no lock held,
 * then commit only if no newer reservation exists for that label. The save command and the exit
 * hook ask the manager to write its store, and a process-wide flag can turn the exit save off.
 */
#include "ravu/plugins/window-state/src/window_state_plugin.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/src/log.hpp"
#include "ravu/core/runtime/context.hpp"

namespace ravu::plugins::window_state {
namespace {

using host::WindowState;
using host::WindowStateManager;
using runtime::refuse;

constexpr std::string_view flags_only = "Invalid arguments: expected { flags?: number }";
constexpr std::string_view label_and_flags =
    "Invalid arguments: expected { label: string; flags?: number }";

// Gives the label of the window that sent the current command, or nothing when there is no
// security context, no owner, or an owner that is not a window.
std::optional<std::string> calling_label() {
  auto context = runtime::current_security_context();
  if (!context || !context->owner || context->owner->origin != owner::OwnerOrigin::window) {
    return std::nullopt;
  }
  return context->owner->label;
}

// Shared by every plug-in instance in the process, and nothing here sets it back to false.
std::atomic<bool> exit_save_skipped = false;

// What a snapshot needs once the manager's lock is released: the tracked state to build on, the
// flags that `tracked_state` gave back, and the number that `commit` compares.
struct Reservation {
  WindowState base;
  std::uint32_t flags;
  std::uint64_t generation;
};

}  // namespace

// Reads the optional "flags" member. Null arguments, a missing member and a null member all mean
// every flag, while 0 is a valid value that selects none. `invalid` is the calling command's own
// refusal text.
std::expected<std::uint32_t, std::string> command_flags(const json::Value& arguments,
                                                        std::string_view invalid) {
  if (arguments.is_null()) return host::state_all;
  if (!arguments.is_object()) return refuse(invalid);
  const auto* flags = arguments.as_object().if_contains("flags");
  if (!flags || flags->is_null()) return host::state_all;
  std::uint64_t value = 0;
  if (flags->is_uint64()) {
    value = flags->as_uint64();
  } else if (flags->is_int64() && flags->as_int64() >= 0) {
    value = static_cast<std::uint64_t>(flags->as_int64());
  } else {
    return refuse(invalid);
  }
  // Checked before the cast, which would otherwise turn 4294967296 into 0. Unknown bits within the
  // 32 are dropped by the mask and not refused.
  if (value > 0xFFFF'FFFFu) return refuse(invalid);
  return static_cast<std::uint32_t>(value) & host::state_all;
}

// Turns a failed save into the fixed word that the command reports, so a full disk reads "Command
// execution failed: NoSpaceLeft". The first four cases go by the wording of the error, so a change
// to those messages must be made here too. The results are literals and outlive `error`.
std::string_view save_failure_kind(const Error& error) {
  const auto text = error.full();
  if (error.text() == "invalid window-state namespace") return "InvalidRelativePath";
  if (error.text() == "window-state namespace traverses its config root") return "PathTraversal";
  if (text.contains("HOME is not set")) return "HomeDirectoryUnavailable";
  if (text.contains("APPDATA is not set")) return "PersistenceDirectoryUnavailable";
  const auto code = error.kind<std::errc>();
  if (!code) return "InputOutput";
  switch (*code) {
    using enum std::errc;
    case no_such_file_or_directory: return "FileNotFound";
    case permission_denied: return "AccessDenied";
    case file_exists: return "PathAlreadyExists";
    case not_a_directory: return "NotDir";
    case is_a_directory: return "IsDir";
    case directory_not_empty: return "DirNotEmpty";
    case read_only_file_system: return "ReadOnlyFileSystem";
    case invalid_argument: return "InvalidArgument";
    case no_space_on_device: return "NoSpaceLeft";
    case file_too_large: return "FileTooBig";
    case device_or_resource_busy: return "FileBusy";
    case not_enough_memory: return "OutOfMemory";
    default: return "InputOutput";
  }
}

// The options, the store once initialised, and the snapshot generations. Lock order: the
// manager's mutex, then the reservations'. The hosts are called with neither held.
class State : public plugin::WindowLifecycle {
 public:
  explicit State(Options options) : options_(std::move(options)) {
    // Unknown bits are removed once here, so the later uses of the options need no mask.
    options_.flags &= host::state_all;
  }

  const Options& options() const { return options_; }

  // `self` must own this very object, as it is handed on as the window lifecycle. An empty
  // application identifier is refused before anything is stored, because it becomes the store's
  // namespace.
  std::expected<void, std::string> initialize(plugin::InitContext& context,
                                              std::shared_ptr<State> self) {
    if (context.application_id().empty()) {
      return refuse("window-state requires an application identifier");
    }
    // The options are copied, not moved, since `filename_command`, `apply_initial` and
    // `on_geometry` still read them.
    host::WindowStateOptions store{
        .namespace_path = context.application_id(),
        .file_name = options_.file_name,
        .allowed_labels = options_.allowlist,
        .denied_labels = options_.denylist,
        .skip_initial_labels = options_.skip_initial_state,
        .shown_by_application = options_.shown_by_application,
        .label_map = options_.label_maps,
        .filter = options_.track_filter,
        .flags = options_.flags,
    };
    {
      std::lock_guard hold(manager_mutex_);
      manager_.emplace(std::move(store));
    }
    // Comes after the manager is in place, so that a hook called from here on finds it.
    context.register_window_lifecycle(std::move(self));
    return {};
  }

  // Takes a fresh snapshot of the calling window, if there is one, then saves the whole store. A
  // caller without a host or a label still gets the save.
  runtime::CommandResult save_command(const json::Value& arguments) {
    const auto flags = command_flags(arguments, flags_only);
    if (!flags) return std::unexpected(flags.error());
    auto host = runtime::current_window_host();
    auto label = calling_label();
    std::optional<std::pair<Reservation, WindowState>> taken;
    if (host && label) {
      std::optional<Reservation> reservation;
      {
        std::lock_guard hold(manager_mutex_);
        if (!manager_) return refuse("window-state:save requires an active app context");
        reservation = reserve(*label, *flags);
      }
      if (reservation) {
        taken.emplace(*reservation,
                      WindowStateManager::snapshot(*host, reservation->base, reservation->flags));
      }
    }
    std::lock_guard hold(manager_mutex_);
    // The lock was released for the snapshot, and without a host or label this is the first test
    // of the manager.
    if (!manager_) return refuse("window-state:save requires an active app context");
    // May store nothing if a geometry event reserved the same label meanwhile; the save goes ahead
    // either way.
    if (taken) commit(*label, taken->first.generation, taken->second);
    if (auto saved = manager_->save(); !saved) {
      return refuse(std::format("Command execution failed: {}", save_failure_kind(saved.error())));
    }
    return json::Value(nullptr);
  }

  // Answers null whether or not anything was restored; only an empty manager is refused, with the
  // text in `missing`.
  runtime::CommandResult restore_command(std::optional<std::string> label, std::uint32_t flags,
                                         std::string_view missing) {
    std::optional<std::pair<WindowState, std::uint32_t>> tracked;
    {
      std::lock_guard hold(manager_mutex_);
      if (!manager_) return refuse(missing);
      if (label) tracked = manager_->tracked_state(*label, flags);
    }
    auto host = runtime::current_window_host();
    // The host belongs to the calling window, so the state of another label must not be applied to
    // it. Such a request changes nothing.
    if (tracked && host && label == calling_label()) {
      WindowStateManager::restore(*host, tracked->first, tracked->second);
    }
    return json::Value(nullptr);
  }

  runtime::CommandResult filename_command() {
    std::lock_guard hold(manager_mutex_);
    if (!manager_) return refuse("window-state:filename requires an active app context");
    return json::Value(options_.file_name);
  }

  // These conditions match the early return in `apply_initial`. If this said true where that one
  // returns, nothing here would show the window.
  bool should_delay_initial_show(std::string_view label) override {
    std::lock_guard hold(manager_mutex_);
    return manager_ && manager_->should_restore_initially(label) && manager_->get(label);
  }

  // Restores a new window from its stored state and shows it only afterwards. With no stored
  // state, or a label left out of initial restoring, it returns without touching the window.
  void apply_initial(std::string_view label, std::shared_ptr<runtime::WindowHost> host,
                     bool show_when_ready) override {
    const bool shown_at_start = host->initially_visible();
    std::optional<std::pair<WindowState, std::uint32_t>> tracked;
    bool own_show = false;
    {
      std::lock_guard hold(manager_mutex_);
      if (!manager_ || !manager_->should_restore_initially(label) || !manager_->get(label)) {
        return;
      }
      own_show = manager_->shown_by_application(label);
      // The visible flag is taken out when the window starts shown or the application shows it
      // itself, so that `restore` does not decide visibility. For a window that starts hidden and
      // is not shown by the application, the flag stays as the options have it.
      const auto flags =
          shown_at_start || own_show ? options_.flags & ~host::state_visible : options_.flags;
      tracked = manager_->tracked_state(label, flags);
    }
    if (!tracked) return;
    WindowStateManager::restore(*host, tracked->first, tracked->second);
    // A window meant to start shown stays hidden only if its stored state is not visible and the
    // options track visibility. Without that flag the stored value does not count, and the window
    // is shown.
    if (shown_at_start && !own_show &&
        (tracked->first.visible || !(options_.flags & host::state_visible))) {
      if (show_when_ready) {
        host->show_when_ready(std::nullopt);
      } else {
        host->show();
      }
    }
  }

  // Updates the manager only; no write of the store is asked for here.
  void on_geometry(std::string_view label, std::shared_ptr<runtime::WindowHost> host) override {
    std::optional<Reservation> reservation;
    {
      std::lock_guard hold(manager_mutex_);
      if (!manager_) return;
      reservation = reserve(label, options_.flags);
    }
    if (!reservation) return;
    auto state = WindowStateManager::snapshot(*host, reservation->base, reservation->flags);
    std::lock_guard hold(manager_mutex_);
    if (manager_) commit(label, reservation->generation, state);
  }

  // Writes what the manager already holds and takes no new snapshots. There is no caller to
  // answer, so a failure is logged.
  void save() override {
    if (exit_save_skipped.load()) return;
    std::lock_guard hold(manager_mutex_);
    if (!manager_) return;
    if (auto saved = manager_->save(); !saved) {
      log::error("ravu.window-state", "failed to save window state on exit",
                 {{"error", saved.error().full()}});
    }
  }

 private:
  // Under the manager's lock.
  std::optional<Reservation> reserve(std::string_view label, std::uint32_t flags) {
    auto tracked = manager_->tracked_state(label, flags);
    if (!tracked) return std::nullopt;
    std::lock_guard hold(reservations_mutex_);
    for (auto& [held, generation] : reservations_) {
      // Each reservation makes the earlier ones of its label stale. If an event holds number 4 and
      // a save then takes 5, the event's commit finds 5 and is dropped, even when its snapshot
      // ends last.
      if (held == label) return Reservation{tracked->first, tracked->second, ++generation};
    }
    reservations_.emplace_back(std::string(label), 0);
    return Reservation{tracked->first, tracked->second, 0};
  }

  // Under the manager's lock: only the newest reservation of a label is stored.
  void commit(std::string_view label, std::uint64_t generation, const WindowState& state) {
    std::lock_guard hold(reservations_mutex_);
    for (const auto& [held, current] : reservations_) {
      if (held == label && current == generation) {
        manager_->put(label, state);
        return;
      }
    }
  }

  Options options_;
  std::mutex manager_mutex_;
  // Empty until `initialize`; guarded by manager_mutex_.
  std::optional<WindowStateManager> manager_;
  std::mutex reservations_mutex_;
  // The newest generation of each label. Entries are not removed, so a window opened again under
  // an old label goes on counting and a late snapshot cannot match.
  std::vector<std::pair<std::string, std::uint64_t>> reservations_;
};

void skip_save_at_exit() { exit_save_skipped.store(true); }

WindowStatePlugin::WindowStatePlugin(Options options)
    : state_(std::make_shared<State>(std::move(options))) {}

std::vector<plugin::AsyncCommandDescriptor> WindowStatePlugin::async_commands() const {
  return {
      plugin::state_command(
          "window-state:save", "window-state:allow-save", state_,
          [](State& state, const json::Value& arguments) { return state.save_command(arguments); }),
      plugin::state_command(
          "window-state:restore", "window-state:allow-restore", state_,
          [](State& state, const json::Value& arguments) -> runtime::CommandResult {
            const auto* label =
                arguments.is_object() ? arguments.as_object().if_contains("label") : nullptr;
            // The label is checked before the flags, and both refusals use the same text.
            if (!label || !label->is_string()) return refuse(label_and_flags);
            const auto flags = command_flags(arguments, label_and_flags);
            if (!flags) return std::unexpected(flags.error());
            return state.restore_command(std::string(label->as_string()), *flags,
                                         "window-state:restore requires an active app context");
          }),
      plugin::state_command(
          "window-state:restore-current", "window-state:allow-restore", state_,
          [](State& state, const json::Value& arguments) -> runtime::CommandResult {
            const auto flags = command_flags(arguments, flags_only);
            if (!flags) return std::unexpected(flags.error());
            return state.restore_command(
                calling_label(), *flags,
                "window-state:restore-current requires an active app context");
          }),
      plugin::state_command(
          "window-state:filename", "window-state:allow-filename", state_,
          [](State& state, const json::Value&) { return state.filename_command(); }),
  };
}

// Both restore commands share one permission. The default set names each command, so a new command
// must be added there, while the deny set covers it through its wildcard.
std::vector<capability::PermissionDescriptor> WindowStatePlugin::permissions() const {
  return {
      plugin::permission("window-state:allow-save", "Allows saving persisted window state",
                         {"window-state:save"}, {}),
      plugin::permission("window-state:allow-restore", "Allows restoring persisted window state",
                         {"window-state:restore", "window-state:restore-current"}, {}),
      plugin::permission("window-state:allow-filename", "Allows reading the window-state filename",
                         {"window-state:filename"}, {}),
      plugin::permission("window-state:default", "Allows all window-state commands",
                         {"window-state:save", "window-state:restore",
                          "window-state:restore-current", "window-state:filename"},
                         {}),
      plugin::permission("window-state:deny", "Denies all window-state commands", {},
                         {"window-state:*"}),
  };
}

std::expected<void, std::string> WindowStatePlugin::initialize(plugin::InitContext& context) {
  // Passes the same pointer that the commands hold, so hooks and commands work on one state.
  return state_->initialize(context, state_);
}

}  // namespace ravu::plugins::window_state
