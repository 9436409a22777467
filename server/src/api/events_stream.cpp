#include "server/src/api/events_stream.hpp"

#include <format>
#include <random>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/http/sse.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/assistant/approval_events.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/events.hpp"

namespace zarno::server::api {
namespace {

// Either of two waits, whichever ends first.
async::Task<void> either(async::Task<void> a, async::Task<void> b) {
  co_await async::first_of(std::move(a), std::move(b));
}

// The frames of one connection. Waits are taken on copies of the receivers, which leave the
// originals' positions alone, so a wait cut short by the keep-alive or lost in a race takes
// nothing: what is ready is always read from the originals afterwards.
class EventSource {
 public:
  EventSource(async::watch::Receiver<ReplicaState> replica,
              std::shared_ptr<async::Notify> replica_wake,
              std::optional<async::watch::Receiver<SyncSnapshot>> sync,
              std::optional<SyncSnapshot> pending_snapshot,
              std::optional<async::broadcast::Receiver<Arrival>> arrivals, ApprovalEvents approvals,
              ReplicaState initial)
      : replica_(std::move(replica)),
        replica_wake_(std::move(replica_wake)),
        sync_(std::move(sync)),
        arrivals_(std::move(arrivals)),
        approvals_(std::move(approvals)),
        pending_snapshot_(std::move(pending_snapshot)),
        pending_state_(initial),
        last_sent_(std::move(initial)) {}

  async::Task<std::optional<std::string>> next() {
    if (pending_snapshot_) {
      auto frame = mail_event_frame(*std::move(pending_snapshot_));
      pending_snapshot_.reset();
      co_return frame;
    }
    if (pending_state_) {
      auto frame = mail_event_frame(InvalidateEvent::from(*pending_state_));
      pending_state_.reset();
      co_return frame;
    }
    while (true) {
      // The sides take turns in being asked first, so that none starves the others.
      first_side_ = (first_side_ + 1) % kSides;
      for (int turn = 0; turn < kSides; ++turn) {
        if (auto frame = ready_on((first_side_ + turn) % kSides)) co_return frame;
      }
      if (!replica_open_ && !arrivals_ && !approvals_.open()) co_return std::nullopt;
      co_await wait();
    }
  }

 private:
  static constexpr int kSides = 3;

  std::optional<std::string> ready_on(int side) {
    switch (side) {
      case 0: return ready_change();
      case 1: return ready_arrival();
      default: return approvals_.ready();
    }
  }

  // The next frame of the replica and sync side that is ready now, if any.
  std::optional<std::string> ready_change() {
    if (!replica_open_) return std::nullopt;
    const bool sync_ready = sync_ && sync_->has_changed();
    const bool replica_ready = replica_.has_changed();
    if (sync_ready && (!replica_ready || coin_(random_) == 0)) {
      return mail_event_frame(sync_->get_and_mark_seen());
    }
    if (replica_ready) {
      auto current = replica_.get_and_mark_seen();
      if (current == last_sent_) return std::nullopt;
      last_sent_ = std::move(current);
      return mail_event_frame(InvalidateEvent::from(last_sent_));
    }
    if (replica_closed_) replica_open_ = false;
    if (sync_closed_) sync_.reset();
    return std::nullopt;
  }

  // The next arrival frame that is ready now, if any; the arrivals end on a lag or a close.
  std::optional<std::string> ready_arrival() {
    if (!arrivals_) return std::nullopt;
    auto got = arrivals_->try_recv();
    if (!got) return std::nullopt;
    if (!*got) {
      arrivals_.reset();
      return std::nullopt;
    }
    return arrival_frame(**got);
  }

  // Until one of the open channels may have something.
  async::Task<void> wait() {
    std::optional<async::Task<void>> any;
    auto add = [&](async::Task<void> one) {
      any = any ? either(*std::move(any), std::move(one)) : std::move(one);
    };
    if (replica_open_) add(watch_replica());
    if (arrivals_) add(watch_arrivals(*arrivals_));
    if (approvals_.open()) add(approvals_.changed());
    co_await *std::move(any);
  }

  // The replica and sync side waits for the observer's wake rather than on the channels
  // themselves, so that the observer paces the streams' frames after a change of either.
  async::Task<void> watch_replica() {
    co_await replica_wake_->notified();
    if (!replica_.has_changed() && replica_.closed()) replica_closed_ = true;
    if (sync_ && !sync_->has_changed() && sync_->closed()) sync_closed_ = true;
  }
  static async::Task<void> watch_arrivals(async::broadcast::Receiver<Arrival> copy) {
    co_await copy.recv();
  }

  async::watch::Receiver<ReplicaState> replica_;
  std::shared_ptr<async::Notify> replica_wake_;
  std::optional<async::watch::Receiver<SyncSnapshot>> sync_;
  std::optional<async::broadcast::Receiver<Arrival>> arrivals_;
  ApprovalEvents approvals_;
  std::optional<SyncSnapshot> pending_snapshot_;
  std::optional<ReplicaState> pending_state_;
  ReplicaState last_sent_;
  bool replica_open_ = true;
  bool replica_closed_ = false;
  bool sync_closed_ = false;
  int first_side_ = 0;
  std::minstd_rand random_{std::random_device{}()};
  std::uniform_int_distribution<int> coin_{0, 1};
};

bool flag(const std::optional<std::string>& value) { return value == "1"; }

}  // namespace

http::Task<http::Response> get_events(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto flags = CO_TRY_ANSWER(query_record<EventsQuery>(request));

  // The person's approvals are theirs to answer: an assistant, which may not list them, does not
  // watch them either.
  std::optional<Member> member;
  if (const auto* found = request.extensions().get<Member>();
      found && flag(flags.approvals) && request.extensions().get<AssistantCaller>() == nullptr) {
    member = *found;
  }
  auto approvals = approval_events(member);
  auto replica = workspace.observer.subscribe();
  auto replica_wake = workspace.observer.follow();
  std::optional<async::broadcast::Receiver<Arrival>> arrivals;
  if (flag(flags.arrivals)) arrivals = workspace.sync_control.arrivals();
  auto initial = CO_TRY_ANSWER(store_result([&]() -> Result<ReplicaState> {
    auto reader = TRY(Bucket::open_replica_reader(workspace.bucket_path, workspace.bucket_key));
    return reader.replica_state();
  }()));

  std::optional<async::watch::Receiver<SyncSnapshot>> sync;
  std::optional<SyncSnapshot> snapshot;
  if (flag(flags.sync)) {
    sync = workspace.sync_control.subscribe();
    snapshot = sync->get_and_mark_seen();
  }
  auto source = std::make_unique<EventSource>(
      std::move(replica), std::move(replica_wake), std::move(sync), std::move(snapshot),
      std::move(arrivals), std::move(approvals), std::move(initial));
  http::Stream frames([source = std::move(source)] { return source->next(); });
  co_return http::Response::events(http::with_keep_alive(std::move(frames), kEventsQuiet));
}

}  // namespace zarno::server::api
