/*
 * Turns lifecycle events and a window command into window operations and a quit. Quitting hangs on
 * one process-wide record: the request to quit and the answer whether this process runs may come
 * in either order, and the later of the two carries the quit out if the answer is yes. The
 * record's mutex is released before `quitting::quit` is called.
 */
#include "src/engine/taskbar.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/src/log.hpp"
#include "ravu/core/config/app_config.hpp"
#include "ravu/core/config/application.json.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/runtime/context.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/quitting.hpp"

namespace zarno::taskbar {
namespace {

// Whether this process runs, once known, and whether a quit waits for that.
struct Instance {
  std::mutex mutex;
  std::optional<bool> runs_here;
  bool quit_waits = false;
};

Instance& instance() {
  static Instance shared;
  return shared;
}

void quit_when_known() {
  auto& known = instance();
  {
    // Looking at the answer and leaving the mark happen under one lock. An answer from another
    // thread is therefore either seen here or finds `quit_waits` set; with two separate locks it
    // could slip between them and the quit would be lost.
    std::lock_guard hold(known.mutex);
    if (!known.runs_here) {
      known.quit_waits = true;
      return;
    }
    if (!*known.runs_here) return;  // this launch leaves by itself once it has handed over
  }
  quitting::quit();
}

}  // namespace

void instance_known(bool runs_here) {
  // The engine is told before the answer is recorded, so a thread that reads `runs_here` as false
  // finds an existing engine already marked.
  if (auto engine = engine::local(); engine && !runs_here) engine->handed_over->store(true);
  auto& known = instance();
  {
    std::lock_guard hold(known.mutex);
    known.runs_here = runs_here;
    // The exchange stands first so that the mark is cleared even when this process does not run,
    // and so that a repeated call does not quit a second time for the same request.
    if (!std::exchange(known.quit_waits, false) || !runs_here) return;
  }
  quitting::quit();
}

void reopen() {
  auto config = ravu::config::AppConfig::parse(embedded::application_json);
  if (!config) return;
  const auto& windows = config->app.windows;
  auto main =
      std::ranges::find(windows, std::string_view("main"), &ravu::config::WindowConfig::label);
  if (main == windows.end()) return;

  // Creation is tried without asking first whether the window is open. The label's being taken is
  // itself the answer, which leaves no gap between a check and the creation.
  auto created = ravu::host::create_window(*main);
  if (created) return;
  if (created.error().is(ravu::host::HostError::window_label_already_exists)) {
    if (auto focused = ravu::host::focus_window("main"); !focused) {
      log::error("zarno", focused.error().full());
    }
    return;
  }
  log::error("zarno", "reopening the main window failed", {{"error", created.error().full()}});
}

bool asks_to_quit(const json::Value& payload) {
  const auto* object = payload.if_object();
  if (object == nullptr) return false;
  const auto* url = object->if_contains("url");
  return url != nullptr && url->is_string() && std::string_view(url->get_string()) == quit_url;
}

std::expected<json::Value, std::string> minimize_command(const json::Value&) {
  auto window = ravu::runtime::current_window_host();
  if (!window) return std::unexpected(std::string("zarno_minimize: no calling window"));
  // A query that yields no answer counts as no, so the window is hidden instead.
  if (window->can_minimize().value_or(false)) {
    window->minimize();
  } else {
    window->hide();
  }
  return nullptr;
}

std::expected<void, ravu::runtime::RegisterError> register_minimize(
    ravu::runtime::AppCommands& commands) {
  return commands.register_sync("zarno_minimize", minimize_command, "void", "void");
}

void listen(ravu::runtime::EventEmitter& emitter) {
  emitter.listen("lifecycle:reopen", std::nullopt,
                 [](std::string_view, const json::Value&) { reopen(); });
  emitter.listen("lifecycle:open-url", std::nullopt,
                 [](std::string_view, const json::Value& payload) {
                   if (asks_to_quit(payload)) quit_when_known();
                 });
}

}  // namespace zarno::taskbar
