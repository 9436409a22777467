#include "src/main_view/batch/undo_window.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "src/main_view/shell/notice.hpp"

namespace zarno::main_view {
namespace {

async::Task<std::optional<app::Fate>> told(async::oneshot::Receiver<app::Fate> fate) {
  co_return co_await fate.receive();
}

// A window's place in the application's list and count. It ends with the task that owns it,
// also one dropped before it ever ran, so that nobody waits for the window forever.
class Registration {
 public:
  Registration(std::shared_ptr<app::App> app, std::uint64_t id) : app_(std::move(app)), id_(id) {
    app_->undo_count().modify([](std::uint64_t& count) { ++count; });
  }
  Registration(Registration&& other) noexcept
      : app_(std::exchange(other.app_, nullptr)), id_(other.id_) {}
  Registration& operator=(Registration&&) = delete;
  ~Registration() {
    if (!app_) return;
    app_->remove_undo_window(id_);
    app_->undo_count().modify([](std::uint64_t& count) { --count; });
  }

 private:
  std::shared_ptr<app::App> app_;
  std::uint64_t id_;
};

// The undo time, and longer while the keys are on the window's notice, whose Undo they may be
// about to press: the change goes ahead only once they have left it. Its fate still ends the
// wait at any time, so that quitting carries the change out with the keys on the notice.
async::Task<void> undo_time(std::uint64_t id) {
  co_await async::sleep(kUndoTime);
  co_await notices().let_go_of_undo(id);
}

async::Task<void> wait_out(std::shared_ptr<app::App> app, std::uint64_t id,
                           async::oneshot::Receiver<app::Fate> fate, UndoJob job,
                           std::function<void()> on_run,
                           [[maybe_unused]] Registration registration) {
  auto ended = co_await async::first_of(undo_time(id), told(std::move(fate)));
  // The wait running out, "now" and a sender dropped unsent all let the change go ahead.
  const bool run = ended.index() == 0 || std::get<1>(ended) != app::Fate::undo;
  app->remove_undo_window(id);
  if (run && on_run) on_run();
  co_await job(run);
}

}  // namespace

async::Task<void> open_undo_window(std::shared_ptr<app::App> app, std::uint64_t id, UndoJob job,
                                   std::function<void()> on_run) {
  auto [sender, receiver] = async::oneshot::channel<app::Fate>();
  app->add_undo_window(id, std::move(sender));
  Registration registration(app, id);
  return wait_out(std::move(app), id, std::move(receiver), std::move(job), std::move(on_run),
                  std::move(registration));
}

}  // namespace zarno::main_view
