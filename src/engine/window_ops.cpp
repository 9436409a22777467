/*
 * Keeps one process-wide set of window operations behind a mutex and opens configured windows
 * through it. `set_window_ops` swaps the whole set rather than changing it, and `create_window`
 * uses whichever set is in place when it makes its call.
 */
#include "src/engine/window_ops.hpp"

#include <algorithm>
#include <format>
#include <memory>
#include <mutex>

#include "ravu/core/config/app_config.hpp"
#include "ravu/core/config/application.json.hpp"
#include "ravu/core/host/windows.hpp"
#include "src/engine/app.hpp"
#include "src/engine/design.hpp"

namespace zarno::app {
namespace {

WindowOps host_ops() {
  return {.create =
              [](ravu::config::WindowConfig entry) {
                return ravu::host::create_window(std::move(entry));
              },
          .show = [](std::string_view label) { return ravu::host::show_window(label); },
          .focus = [](std::string_view label) { return ravu::host::focus_window(label); },
          .close = [](std::string_view label) { return ravu::host::close_window(label); }};
}

std::mutex ops_mutex;
std::shared_ptr<const WindowOps> ops = std::make_shared<const WindowOps>(host_ops());

}  // namespace

std::shared_ptr<const WindowOps> window_ops() {
  // The lock covers just the copying of the pointer. The caller then shares ownership of the set,
  // so a replacement made meanwhile does not destroy functions that are still running.
  std::lock_guard hold(ops_mutex);
  return ops;
}

void set_window_ops(WindowOps replacement) {
  std::lock_guard hold(ops_mutex);
  ops = std::make_shared<const WindowOps>(std::move(replacement));
}

std::expected<void, std::string> create_window(const App& app, std::string_view label) {
  auto config = ravu::config::AppConfig::parse(embedded::application_json);
  if (!config) return std::unexpected(config.error().full());
  auto& windows = config->app.windows;
  const auto entry = std::ranges::find(windows, label, &ravu::config::WindowConfig::label);
  if (entry == windows.end()) {
    return std::unexpected(std::format("the config has no {} window", label));
  }
  // The entry belongs to the configuration parsed for this call, so the changes to theme and
  // visibility do not carry over to the next window.
  entry->theme = std::string(scheme_word(app.prefs.get().scheme));
  if (label == "compose") entry->visible = false;
  if (auto created = window_ops()->create(*entry); !created) {
    return std::unexpected(created.error().full());
  }
  return {};
}

}  // namespace zarno::app
