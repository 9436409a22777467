/*
 * Brings the main window up and starts the tasks that run beside it. MainView::open creates the
 * view, registers it with the app and paints it, then starts the session watch, the push listener,
 * the update check and the single-instance request. Each task gets a shared pointer to the view
 * through start. Push events travel from the emitter's callbacks through a queue to listen_push,
 * so the callbacks do no work on the view themselves.
 */
#include <cstdlib>

#include "platform/src/log.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/plugins/window-state/src/window_state_plugin.hpp"
#include "src/engine/emitter.hpp"
#include "src/engine/taskbar.hpp"
#include "src/engine/update.hpp"
#include "src/main_view/controller.hpp"

namespace zarno::main_view {
namespace {

async::Task<void> acquire_single_instance(std::shared_ptr<MainView> view) {
  json::Object arguments;
  arguments["id"] = "com.bostrel.zarno";
  auto acquired = co_await view->invoke()->invoke("single-instance:acquire", std::move(arguments));
  if (!acquired) {
    log::error("single-instance", acquired.error());
    // When the request itself fails, this process carries on as the only instance: an error does
    // not show that another one is running.
    taskbar::instance_known(true);
    co_return;
  }
  // Another process holds the lock and has been handed this launch's arguments: two processes
  // must never run on the same data, so this one leaves, and leaves the windows' state to it.
  const auto* held =
      acquired->is_object() ? acquired->as_object().if_contains("acquired") : nullptr;
  // Only an explicit false means another process holds the lock; an answer of a different shape
  // counts as acquired.
  if (held && held->is_bool() && !held->as_bool()) {
    taskbar::instance_known(false);
    // Has to come before the quit request, so that the exit does not write window state over the
    // other process's.
    ravu::plugins::window_state::skip_save_at_exit();
    ravu::host::request_quit();
    co_return;
  }
  taskbar::instance_known(true);
}

async::Task<void> check_update(std::shared_ptr<MainView> view, std::string manifest) {
  auto invoke = [window = view->window()](std::string command, json::Value arguments) {
    return window->invoke(std::move(command), std::move(arguments));
  };
  // The notice callback holds the view weakly, so a check that ends after the view has gone shows
  // nothing.
  std::weak_ptr<MainView> weak = view;
  auto show = [weak](std::string text) {
    if (auto window = weak.lock()) window->show_notice(NoticeGlyph::save, std::move(text));
  };
  // Gives up this coroutine's own reference before the wait, so that a slow check does not keep
  // the view alive through it.
  view.reset();
  co_await update::check(invoke, std::move(manifest), std::string(update::kInstalledVersion), show);
}

// Hands a push event to the window's queue; a closed queue drops it.
void forward(const async::queue::Sender<PushEvent>& queue, std::string_view event,
             const json::Value& payload) {
  queue.try_send({std::string(event), payload});
}

}  // namespace

std::shared_ptr<MainView> MainView::open(Parts parts) {
  auto view = create(std::move(parts));
  // The block ends the use of the state handle before the calls below, which work on the view
  // again.
  if (auto size_class = view->window_->size_class()) {
    auto state = view->state();
    state->size_class = std::move(*size_class);
    state->rail_open = true;
  }
  view->app_->main.set(view);
  if (auto applied = view->app_->apply_design(); !applied) {
    log::error("design", applied.error());
  }
  view->paint_cached_opening();
  view->render();

  view->start([](std::shared_ptr<MainView> me) { return watch_session(std::move(me)); });
  view->start([](std::shared_ptr<MainView> me) { return hold_close(std::move(me)); });
  if (const auto* shared = app::emitter()) {
    auto emitter = *shared;
    auto [sender, receiver] = async::queue::unbounded<PushEvent>();
    std::array<std::uint64_t, 2> listeners{};
    std::size_t next = 0;
    for (const char* event : {"push:token-updated", "push:received"}) {
      // Each callback owns a copy of the sender, and the ids returned go to listen_push along with
      // the emitter they belong to.
      listeners[next++] = emitter.listen(
          event, std::nullopt, [queue = sender](std::string_view name, const json::Value& payload) {
            forward(queue, name, payload);
          });
    }
    // The lambda borrows the receiver, the ids and the emitter from this block, so it must be
    // called before the block ends.
    view->start([&](std::shared_ptr<MainView> me) {
      return listen_push(std::move(me), std::move(receiver), listeners, emitter);
    });
  }
  view->open_notification();
  // The AppImage runtime sets this variable, so other kinds of installation skip the update check.
  if (std::getenv("APPIMAGE") != nullptr) {
    view->start([manifest = update::manifest_url()](std::shared_ptr<MainView> me) {
      return check_update(std::move(me), manifest);
    });
  }
  view->run_events();
  view->refresh();
  // Started last, so the window is painted without waiting for the answer; a second process can
  // therefore show a window before it quits.
  view->start([](std::shared_ptr<MainView> me) { return acquire_single_instance(std::move(me)); });
  return view;
}

}  // namespace zarno::main_view
