/*
 * Puts the sync status, the check-request counter and the two broadcasts in one shared block, so
 * copies of the handle act on the same channels. The field setters go through one
 * compare-then-store step under a mutex, and an unchanged value wakes no watcher. Ends of replays
 * are counted under a second mutex, which is taken before the status one.
 */
#include "server/src/workspaces/sync_control.hpp"

#include <mutex>
#include <utility>

namespace zarno::server {

// Keeps only the sending halves; the receivers made with them are dropped at once, and later ones
// come from subscribing.
struct SyncControl::Channels {
  Channels(bool available, std::optional<bool> remote_reachable)
      : available(available),
        counter(async::watch::channel<std::uint64_t>(0).first),
        status(async::watch::channel(
                   SyncSnapshot{.available = available, .remote_reachable = remote_reachable})
                   .first),
        arrivals(async::broadcast::channel<Arrival>(kArrivalCapacity).first),
        refusals(async::broadcast::channel<Refusal>(kRefusalCapacity).first) {}

  // Stores `value` in the status field only when it differs, so that watchers see real changes
  // only. The status's writers are serialised here so that the comparison and the store agree.
  template <class T>
  void change_if_different(T SyncSnapshot::* field, const T& value) {
    std::lock_guard hold(status_writers);
    if ((*status.borrow()).*field == value) return;
    status.modify([&](SyncSnapshot& snapshot) { snapshot.*field = value; });
  }

  const bool available;
  async::watch::Sender<std::uint64_t> counter;
  async::watch::Sender<SyncSnapshot> status;
  std::mutex status_writers;
  async::broadcast::Sender<Arrival> arrivals;
  async::broadcast::Sender<Refusal> refusals;
  // Held while a replay's end is counted and told, so that the status follows the order of ends.
  std::mutex replays;
  std::size_t failed_replays = 0;
};

SyncControl::SyncControl(bool available, std::optional<bool> remote_reachable)
    : channels_(std::make_shared<Channels>(available, remote_reachable)) {}

bool SyncControl::available() const { return channels_->available; }

CheckRequestResult SyncControl::request() const {
  // This flag is fixed at construction, so an engine without mail checks answers here whatever
  // accounts its status lists.
  if (!channels_->available) return CheckRequestResult::unavailable;
  {
    // The block ends the borrow of the status before the counter changes.
    auto status = channels_->status.borrow();
    if (!status->available) return CheckRequestResult::unavailable;
    if (status->accounts.empty()) return CheckRequestResult::no_accounts;
  }
  channels_->counter.modify([](std::uint64_t& count) { ++count; });
  return CheckRequestResult::requested;
}

std::uint64_t SyncControl::requested() const { return *channels_->counter.borrow(); }

void SyncControl::announce(Arrival arrival) const { channels_->arrivals.send(std::move(arrival)); }

async::broadcast::Receiver<Arrival> SyncControl::arrivals() const {
  return channels_->arrivals.subscribe();
}

void SyncControl::refused(Refusal refusal) const { channels_->refusals.send(std::move(refusal)); }

async::broadcast::Receiver<Refusal> SyncControl::refusals() const {
  return channels_->refusals.subscribe();
}

SyncSnapshot SyncControl::snapshot() const { return *channels_->status.borrow(); }

async::watch::Receiver<SyncSnapshot> SyncControl::subscribe() const {
  return channels_->status.subscribe();
}

void SyncControl::set_writing(bool writing) const {
  channels_->change_if_different(&SyncSnapshot::writing, writing);
}

void SyncControl::set_remote_reachable(bool reachable) const {
  channels_->change_if_different(&SyncSnapshot::remote_reachable, std::optional<bool>(reachable));
}

void SyncControl::replay_ended(std::size_t failed, std::size_t settled) const {
  std::lock_guard hold(channels_->replays);
  auto& in_a_row = channels_->failed_replays;
  // Only a replay that failed some changes and settled none extends the row. Three ends with 2
  // failed and 0 settled count 1, 2, 3, and the third sets `failing_changes` to 2; an end with 1
  // failed and 4 settled then resets the row to 0 and unsets the field.
  in_a_row = failed > 0 && settled == 0 ? in_a_row + 1 : 0;
  std::optional<std::uint64_t> failing;
  if (in_a_row >= kFailedReplaysTold) failing = failed;
  // Still under the replay lock, so a later end cannot store its result before this one.
  channels_->change_if_different(&SyncSnapshot::failing_changes, failing);
}

}  // namespace zarno::server
