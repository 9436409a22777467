/*
 * Runs the steps that open windows have registered, flushes the deferred writes and then asks the
 * host to quit. `quit` and the signal path both start this as a task on the engine's runtime and
 * ask for the quit directly when no task can be started; they differ in whether a step that
 * answers false stops the way out. A signal crosses from its handler through a pipe to a waiting
 * thread, since little may be done inside a handler.
 */
#include "src/engine/quitting.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <format>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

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

async::Task<void> settle_then_end(std::shared_ptr<app::App> app) {
  co_await settle(std::move(app), false);
  ravu::host::request_quit();
}

// The signal handler only writes the signal's number here; a thread of its own takes the road.
int signal_pipe[2] = {-1, -1};
std::atomic<bool> signalled{false};

void on_signal(int number) {
  // The first signal sets the flag. A second gets the default action back and is raised again; as
  // a signal is blocked while its own handler runs, it ends the process once this returns.
  if (signalled.exchange(true)) {
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] auto written = ::write(signal_pipe[1], &byte, 1);
}

[[noreturn]] void end_after_signal(int number) {
  std::this_thread::sleep_for(kSignalLimit);
  log::error("quit", "the application did not end in time after a signal",
             {{"signal", std::to_string(number)}});
  // `_Exit` runs no destructors and no exit handlers, which could block on what is already stuck.
  // SIGTERM, 15, gives status 143.
  std::_Exit(128 + number);
}

void take_signals() {
  unsigned char byte = 0;
  while (::read(signal_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  const int number = byte;
  log::info("quit", "ending on a signal", {{"signal", std::to_string(number)}});
  // Started before the settling, so that the limit covers all of it.
  std::thread(end_after_signal, number).detach();
  auto local = engine::local();
  auto started = local ? local->runtime.spawn(settle_then_end(app::App::existing())) : std::nullopt;
  if (!started) {
    ravu::host::request_quit();
    return;
  }
  started->detach();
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

// Gives copies so that the steps run without the lock: a step whose window closes may destroy its
// registration, and `remove` takes the same mutex.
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

async::Task<bool> finish_windows(bool held_stops) {
  bool all = true;
  for (auto& step : steps().current()) {
    auto done = co_await async::timeout(kStepLimit, step());
    // A step that timed out leaves `all` as it is. With three steps and the second answering
    // false, the third is never started when `held_stops` is set; otherwise it runs and the result
    // is still false.
    if (!done) {
      log::error("quit", "a window did not finish in time", {{"error", done.error().full()}});
    } else if (!*done) {
      if (held_stops) co_return false;
      all = false;
    }
  }
  co_return all;
}

async::Task<bool> settle(std::shared_ptr<app::App> app, bool held_stops) {
  const bool windows_done = co_await finish_windows(held_stops);
  if (!windows_done && held_stops) co_return false;
  if (!app) co_return windows_done;
  // Subscribed before the undo windows end, so that no write slips past the count.
  auto count = app->undo_count().subscribe();
  app->put_down();
  if (auto done = co_await async::timeout(kSettleLimit, writes_finished(std::move(count))); !done) {
    log::error("quit", "deferred writes still running", {{"error", done.error().full()}});
  }
  co_return windows_done;
}

async::Task<std::optional<std::string>> unsent_mail(std::shared_ptr<app::App> app) {
  if (!app || !app->copies()) co_return std::nullopt;
  auto unsent = co_await app->copies()->send_queued();
  if (!unsent) {
    log::error("sign out", "the queued messages could not be read",
               {{"error", unsent.error().full()}});
    co_return std::nullopt;
  }
  if (*unsent == 0) co_return std::nullopt;
  if (*unsent == 1) {
    co_return "A message you sent has not gone out yet, so you are still signed in. Sign out once "
              "it has gone.";
  }
  co_return std::format(
      "{} messages you sent have not gone out yet, so you are still signed in. Sign out once they "
      "have gone.",
      *unsent);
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

void quit_on_signals() {
  // The pipe comes first, since the handler writes to it. When it cannot be made, the handlers are
  // not installed and the signals keep their current action.
  if (::pipe2(signal_pipe, O_CLOEXEC) != 0) {
    log::error("quit", "signals will end the application at once",
               {{"error", std::strerror(errno)}});
    return;
  }
  std::thread(take_signals).detach();
  struct sigaction action{};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the handler resume where they can, instead of failing with EINTR
  // in code that does not expect it.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace zarno::quitting
