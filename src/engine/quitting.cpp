#include "src/engine/quitting.hpp"

#include "platform/src/async/time.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/host/host.hpp"
#include "src/engine/app.hpp"
#include "src/engine/engine.hpp"

namespace zarno::quitting {

namespace {

async::Task<void> writes_finished(async::watch::Receiver<std::uint64_t> count) {
  while (*count.borrow() != 0) {
    if (!co_await count.changed()) co_return;
  }
}

async::Task<void> settle_then_quit(std::shared_ptr<app::App> app) {
  if (co_await settle(std::move(app))) ravu::host::request_quit();
}

}  // namespace

Steps::Registration::~Registration() {
  if (steps_ != nullptr) steps_->remove(id_);
}

Steps::Registration Steps::add(Step step) {
  std::lock_guard hold(mutex_);
  auto id = next_++;
  steps_.emplace_back(id, std::move(step));
  return Registration(this, id);
}

std::vector<Step> Steps::current() const {
  std::lock_guard hold(mutex_);
  std::vector<Step> copy;
  copy.reserve(steps_.size());
  for (const auto& [id, step] : steps_) copy.push_back(step);
  return copy;
}

void Steps::remove(std::uint64_t id) {
  std::lock_guard hold(mutex_);
  std::erase_if(steps_, [id](const auto& entry) { return entry.first == id; });
}

Steps& steps() {
  static Steps list;
  return list;
}

async::Task<bool> finish_windows() {
  for (auto& step : steps().current()) {
    auto done = co_await async::timeout(kStepLimit, step());
    if (!done) {
      log::error("quit", "a window did not finish in time", {{"error", done.error().full()}});
    } else if (!*done) {
      co_return false;
    }
  }
  co_return true;
}

async::Task<bool> settle(std::shared_ptr<app::App> app) {
  if (!co_await finish_windows()) co_return false;
  if (!app) co_return true;
  // Subscribed before the undo windows end, so that no write slips past the count.
  auto count = app->undo_count().subscribe();
  app->put_down();
  if (auto done = co_await async::timeout(kSettleLimit, writes_finished(std::move(count))); !done) {
    log::error("quit", "deferred writes still running", {{"error", done.error().full()}});
  }
  co_return true;
}

void quit() {
  auto local = engine::local();
  auto started =
      local ? local->runtime.spawn(settle_then_quit(app::App::existing())) : std::nullopt;
  if (!started) {
    ravu::host::request_quit();
    return;
  }
  started->detach();
}

}  // namespace zarno::quitting
