#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "ravu/core/ui/design.hpp"
#include "ravu/core/ui/framework.hpp"
#include "ravu/core/ui/view.hpp"
#include "ravu/core/ui/view_error.hpp"

namespace ravu::ui {

// The native UI runtime: the registered views and, for every open native window, its retained
// state, from which it builds batches of node operations for the host and against which it
// resolves the host's event records. One per process, shared; every member may be called from
// any thread (the host calls `handle_event`, `track_batch` and `notify_close_requested` on its
// main thread, and none of them waits).
class NativeUi {
 public:
  struct Options {
    // Where the event worker, the batch tasks and the flushes run; it must outlive the runtime.
    platform::async::Runtime* runtime = nullptr;
    std::shared_ptr<WindowRuntime> framework;
    // The process's flight recorder when none is given.
    std::shared_ptr<UiDiagnostics> diagnostics;
    // Where custom design fonts are written (below the cache root).
    persistence::PersistenceManager persistence;
  };

  // Creates the state and starts the event worker.
  explicit NativeUi(Options options);
  NativeUi(const NativeUi&) = delete;
  NativeUi& operator=(const NativeUi&) = delete;
  // Drops the windows still open, as `close` would, without telling the framework.
  ~NativeUi();

  // Runs the application's registration function, then checks that every view a window
  // configuration names (when given) was registered.
  std::expected<void, ViewError> register_views(
      const std::function<std::expected<void, ViewError>(Views&)>& registration,
      std::optional<std::vector<std::string>> configured);

  // Opens the retained state of a newly created window of a view, runs the view's factory and
  // sends batch 1. `apply` receives each batch text, one at a time and in order, on a runtime
  // worker, and must not wait for the host.
  std::expected<ViewHandle, ViewError> open(std::string_view view, owner::WindowOwner owner,
                                            std::function<void(std::string)> apply);

  // Removes the window's retained state, if any: its batches stop and its waiters wake.
  void close(const owner::WindowOwner& owner);

  // Wakes the window's close-request waiter.
  void notify_close_requested(const owner::WindowOwner& owner);

  // Queues one event record text from the host; records are handled one at a time, in order.
  void handle_event(std::string text);

  // What the host bridge keeps while the host applies a batch that is being timed.
  struct BatchTracking {
    std::shared_ptr<void> activity;
    platform::async::JoinHandle<void> hang_watch;
    std::int64_t start_ms = 0;
  };

  // Starts timing a batch that carries diagnostics: an in-flight activity, and a watch that
  // reports a UI hang unless it is aborted within 2 seconds. None for other batches.
  std::optional<BatchTracking> track_batch(std::string_view text);

  // Replaces the design of every window; each window's next batch starts with it.
  void set_design(NativeDesign design);

 private:
  std::shared_ptr<Inner> shared_;
};

}  // namespace ravu::ui
