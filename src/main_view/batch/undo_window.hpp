#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/src/async/task.hpp"
#include "src/engine/app.hpp"

// The undo window: a short wait during which a change the member made is not yet carried out and
// can be taken back. Windows are registered with the application, so that quitting, a workspace
// switch or the end of the session carries every open one out at once and waits for them.
namespace zarno::main_view {

inline constexpr auto kUndoTime = std::chrono::seconds(8);

// What a window does when it ends: given whether the change goes ahead (the wait ran out or it
// was told to go ahead now) or not (undone), and awaited before the window counts as finished.
using UndoJob = std::function<async::Task<void>(bool run)>;

// Opens the window `id` (a value of `App::next_undo_id`): registers it with the application and
// counts it in `undo_count` at once, and gives the task that waits out `kUndoTime` on the
// runtime's clock (and on past it for as long as the keys are on the window's notice) or its
// fate, whichever comes first. When the change goes ahead, `on_run` is
// called before the job. The window leaves the list when it ends and stops counting only once
// the job has ended. The task keeps whatever its job needs alive; it runs on any runtime.
async::Task<void> open_undo_window(std::shared_ptr<app::App> app, std::uint64_t id, UndoJob job,
                                   std::function<void()> on_run);

}  // namespace zarno::main_view
