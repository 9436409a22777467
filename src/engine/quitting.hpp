#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"

namespace zarno::app {
class App;
}

// The road out of the application, which loses nothing the user did: windows first keep what
// they hold open (a message being written becomes a draft), then every deferred write waiting
// for its undo time is carried out, and only then does the framework quit.
namespace zarno::quitting {

// Work a window must finish before the application quits or another workspace opens, such as
// keeping its message as a draft. It reports its own failures, and answers false when it could
// not let go of the work, which then holds the quit or the switch back.
using Step = std::function<async::Task<bool>()>;

// How long one step may take, and how long the deferred writes may take together, before the
// quit goes on without them.
inline constexpr auto kStepLimit = std::chrono::seconds(10);
inline constexpr auto kSettleLimit = std::chrono::seconds(15);

// The steps of every later quit, in the order they were added. Process-wide; any thread.
class Steps {
 public:
  // Keeps a step in the list while it lives; a window holds one while it is open.
  class [[nodiscard]] Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept
        : steps_(std::exchange(other.steps_, nullptr)), id_(other.id_) {}
    Registration& operator=(Registration other) noexcept {
      std::swap(steps_, other.steps_);
      std::swap(id_, other.id_);
      return *this;
    }
    ~Registration();

   private:
    friend class Steps;
    Registration(Steps* steps, std::uint64_t id) : steps_(steps), id_(id) {}
    Steps* steps_ = nullptr;
    std::uint64_t id_ = 0;
  };

  Registration add(Step step);
  std::vector<Step> current() const;

 private:
  void remove(std::uint64_t id);

  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, Step>> steps_;  // Guarded by mutex_,
  std::uint64_t next_ = 1;                             // and so is this.
};

// The process's list of quit steps.
Steps& steps();

// Runs each registered step in turn, each within `kStepLimit` (one that runs out counts as done),
// and stops at the first that answers false. Then has the application carry out every pending
// deferred write at once (`App::put_down`) and waits until none is in flight, at most
// `kSettleLimit`. Without an application state only the steps run. Gives false when a step held
// the way back (with `held_stops` false the writes are carried out all the same); does not quit.
async::Task<bool> settle(std::shared_ptr<app::App> app, bool held_stops = true);

// Before a sign-out, once `settle` has let go of the account's work: sends what the local copy
// still queues, and gives the words that hold the sign-out back while a message sent has not
// gone out (the sign-out would take it with the local mail). None when all went, when there is
// no copy, and when the copy cannot be read (that is printed).
async::Task<std::optional<std::string>> unsent_mail(std::shared_ptr<app::App> app);

// Only the windows' steps, in turn, as `settle` runs them; false when one held the way back. With
// `held_stops` false the steps after one that held back run too.
async::Task<bool> finish_windows(bool held_stops = true);

// Quits the application by the road above: settles on the mail engine's runtime, then asks the
// framework to quit, unless a window held its work back. Without a running engine it asks at
// once. Any thread; returns at once.
void quit();

// How long the road out may take when the desktop ends the application, before it ends anyway.
inline constexpr auto kSignalLimit = kStepLimit + kSettleLimit + std::chrono::seconds(5);

// From now on SIGTERM (a log-out or a shutdown) and SIGINT end the application by the road of
// `quit`, except that a window that cannot let go of its work does not hold the end back: every
// window's step still runs, and the deferred writes go out. Should the road take longer
// than `kSignalLimit`, or a second such signal come, the process ends at once. Call once, on the
// main thread, before the framework runs.
void quit_on_signals();

}  // namespace zarno::quitting
