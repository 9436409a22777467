/*
 * Delivers the queued provider writes of one bucket from a single long-lived task. Each pass opens
 * the bucket, groups the queue by account, sends each group as one batch and settles the answers
 * in the store. An empty queue puts the task to sleep until the wake-up fires, a clean pass is
 * followed by another at once, and a failed one by a growing delay that the wake-up can cut short.
 * Waits are armed before the work they follow, so a wake during a pass is kept.
 */
#include "server/src/workspaces/write_drain.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "platform/src/async/blocking.hpp"
#include "platform/src/log.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/provider/mock_provider.hpp"
#include "server/src/provider/real_provider.hpp"
#include "server/src/workspaces/wake_wait.hpp"

namespace zarno::server {

namespace {

using Clock = async::Clock;
using provider::WriteAction;

// Keeps `writing` true on the hub no longer than the drain lives.
class Writing {
 public:
  explicit Writing(SyncControl hub) : hub_(std::move(hub)) {}
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
  // Runs also when the drain's task is aborted, since the object lives in its frame.
  ~Writing() { hub_.set_writing(false); }

 private:
  SyncControl hub_;
};

bool moves(const WriteAction& action) {
  return std::holds_alternative<provider::Archive>(action) ||
         std::holds_alternative<provider::Trash>(action) ||
         std::holds_alternative<provider::Delete>(action) ||
         std::holds_alternative<provider::Move>(action);
}

// With a cap of 60 s, 20 s becomes 40 s, and 40 s becomes 60 s.
std::chrono::seconds doubled(std::chrono::seconds delay, std::chrono::seconds cap) {
  return std::min(delay * 2, cap);
}

// Store calls run on the blocking pool; the bucket stays with the pass and is used by one
// thread at a time.
template <class F>
auto in_store(F call) {
  return async::blocking(std::move(call));
}

async::Task<void> record(Bucket& bucket, std::string place, std::optional<std::uint16_t> status,
                         std::optional<std::string> code, std::string reason) {
  // The arguments are captured by reference; they live in this coroutine's frame, which waits for
  // the call to end.
  co_await in_store([&] { bucket.record_problem(place, status, code, reason); });
}

struct GroupResults {
  std::vector<bucket::SettledWrite> confirmations;
  std::vector<std::int64_t> done;
};

// Sorts the provider's outcomes into confirmations and refused writes, recording each refusal.
async::Task<GroupResults> judge(
    Bucket& bucket, const SyncControl& hub, std::vector<const bucket::PendingProviderWrite*> sent,
    std::vector<std::pair<std::string, provider::WriteBackOutcome>> outcomes) {
  GroupResults results;
  // Outcomes are matched to writes by position. With 5 sent and 3 answered, the last 2 get no
  // result and stay queued.
  const auto paired = std::min(sent.size(), outcomes.size());
  for (std::size_t i = 0; i < paired; ++i) {
    const auto& write = *sent[i];
    auto& outcome = outcomes[i].second;
    if (auto* confirmed = std::get_if<provider::Confirmed>(&outcome)) {
      results.confirmations.push_back({write.id, write.message_id, confirmed->confirmation});
    } else if (auto* unconfirmed = std::get_if<provider::Unconfirmed>(&outcome)) {
      co_await record(bucket, write.message_id, 502, "provider_unconfirmed", unconfirmed->text);
      // A refused write counts as done, so settling takes it together with the confirmed ones and
      // it is not offered again.
      results.done.push_back(write.id);
    } else {
      auto& stale = std::get<provider::StaleHandle>(outcome);
      // A stale handle also asks for a mail check, except for a delete. The answer is ignored, so
      // an engine without checks just goes on.
      if (!std::holds_alternative<provider::Delete>(write.action)) hub.request();
      co_await record(bucket, write.message_id, 409, "stale_handle", stale.text);
      results.done.push_back(write.id);
    }
  }
  co_return results;
}

}  // namespace

BatchWriter mock_batch_writer() {
  return
      [](AccountRecord, std::vector<provider::WriteBackItem> items)
          -> async::Task<Result<std::vector<std::pair<std::string, provider::WriteBackOutcome>>>> {
        auto mock = provider::MockProvider::empty();
        // Awaited here rather than returned as a task, because the provider is a local that must
        // outlive its batch.
        co_return co_await mock.write_back_batch(std::move(items));
      };
}

BatchWriter real_batch_writer() {
  return
      [](AccountRecord account, std::vector<provider::WriteBackItem> items)
          -> async::Task<Result<std::vector<std::pair<std::string, provider::WriteBackOutcome>>>> {
        provider::RealProvider provider(std::move(account));
        co_return co_await provider.write_back_batch(std::move(items));
      };
}

// Does not return until the store has taken the results. Leaving earlier would keep the writes
// queued, and the next pass would send the provider what it has already answered.
async::Task<void> settle_with_retry(Bucket& bucket, std::vector<bucket::SettledWrite> confirmations,
                                    std::vector<std::int64_t> done, std::chrono::seconds retry_cap,
                                    std::shared_ptr<async::Notifier> wakeup) {
  std::chrono::seconds delay = kDrainFirstDelay;
  for (;;) {
    auto wait = wakeup->waiter();
    auto settled =
        co_await in_store([&] { return bucket.settle_provider_writes(confirmations, done); });
    if (settled) co_return;
    log::error("provider writes", "settle failed", {{"error", settled.error().full()}});
    // A wake-up only brings the next attempt forward; the delay still doubles after it.
    co_await woken_within(std::move(wait), delay);
    delay = doubled(delay, retry_cap);
  }
}

async::Task<DrainOutcome> drain_once(std::string bucket_path, std::string bucket_key,
                                     SyncControl hub, BatchWriter writer,
                                     std::chrono::seconds retry_cap,
                                     std::shared_ptr<async::Notifier> wakeup,
                                     std::shared_ptr<ReportedFailures> reported) {
  auto opened = co_await in_store([&] { return Bucket::open(bucket_path, bucket_key); });
  if (!opened) co_return opened.error();
  auto bucket = std::make_shared<Bucket>(*std::move(opened));

  auto queue = co_await in_store([&] { return bucket->pending_provider_writes(); });
  if (!queue) co_return queue.error();
  if (queue->empty()) co_return DrainIdle{std::move(bucket)};

  // The groups point into `queue`, which must stay unchanged for the whole pass. Each group keeps
  // the queue's order.
  std::map<std::string, std::vector<const bucket::PendingProviderWrite*>> groups;
  for (const auto& write : *queue) groups[write.account].push_back(&write);

  // Set only once there is work, so a pass over an empty queue does not touch the flag.
  hub.set_writing(true);
  bool batch_failed = false;
  for (auto& [name, writes] : groups) {
    auto account = co_await in_store([&] { return bucket->get_account(name); });
    // Ends the whole pass; groups settled before this stay settled, and the others are still
    // queued.
    if (!account) co_return account.error();
    // The account no longer exists, so its writes are settled as done without asking a provider.
    if (!*account) {
      std::vector<std::int64_t> gone;
      for (const auto* write : writes) gone.push_back(write->id);
      co_await settle_with_retry(*bucket, {}, std::move(gone), retry_cap, wakeup);
      continue;
    }

    std::set<std::string_view> moving;
    for (const auto* write : writes) {
      if (moves(write->action)) moving.insert(write->message_id);
    }
    std::vector<const bucket::PendingProviderWrite*> sent;
    std::vector<provider::WriteBackItem> items;
    for (const auto* write : writes) {
      // When a message also has a move, archive, trash or delete in this batch, its other writes
      // are held back. They stay queued for a later pass: of a non-moving write and an archive for
      // one message, only the archive is sent now.
      if (!moves(write->action) && moving.contains(write->message_id)) continue;
      sent.push_back(write);
      items.push_back({write->message_id, write->provider_ref, write->action});
    }

    auto outcomes = co_await writer(**account, std::move(items));
    if (!outcomes) {
      auto reason = outcomes.error().full();
      // The same reason is recorded once per account, not at each retry. A batch that succeeds
      // erases it, so a later failure is recorded again even with the same text.
      if (const auto last = reported->find(name);
          last == reported->end() || last->second != reason) {
        co_await record(*bucket, name, std::nullopt, std::nullopt, reason);
        reported->insert_or_assign(name, std::move(reason));
      }
      batch_failed = true;
      // One account's failure does not hold up the others; the flag makes the drain back off after
      // the pass.
      continue;
    }
    reported->erase(name);
    // Writes the provider left unanswered stay queued; the drain backs off before it offers them
    // again rather than asking the same provider over and over.
    if (outcomes->size() < sent.size()) batch_failed = true;
    auto results = co_await judge(*bucket, hub, std::move(sent), *std::move(outcomes));
    co_await settle_with_retry(*bucket, std::move(results.confirmations), std::move(results.done),
                               retry_cap, wakeup);
  }
  co_return DrainWorked{batch_failed};
}

async::Task<void> drain_writes(std::string bucket_path, std::string bucket_key, SyncControl hub,
                               std::shared_ptr<async::Notifier> wakeup, BatchWriter writer) {
  Writing writing(hub);
  std::chrono::seconds delay = kDrainFirstDelay;
  auto reported = std::make_shared<ReportedFailures>();
  for (;;) {
    auto wait = wakeup->waiter();
    auto outcome =
        co_await drain_once(bucket_path, bucket_key, hub, writer, kDrainRetryCap, wakeup, reported);
    if (auto* idle = std::get_if<DrainIdle>(&outcome)) {
      // `writing` is still true only after a pass that had work, so the checkpoint runs once when
      // the queue empties and not at each idle wake. Its failure is only logged.
      if (hub.snapshot().writing) {
        auto checkpoint = co_await in_store([&] { return idle->bucket->checkpoint(false); });
        if (!checkpoint) {
          log::error("provider writes", "WAL checkpoint failed",
                     {{"error", checkpoint.error().full()}});
        }
      }
      // Gives up the connection before the wait, so an idle drain does not keep the bucket open.
      idle->bucket.reset();
      hub.set_writing(false);
      delay = kDrainFirstDelay;
      co_await wait;
      continue;
    }
    if (auto* worked = std::get_if<DrainWorked>(&outcome); worked && !worked->batch_failed) {
      delay = kDrainFirstDelay;
      // Runs again at once, since writes held back or queued during the pass may be waiting.
      continue;
    }
    if (auto* error = std::get_if<Error>(&outcome)) {
      log::error("provider writes", error->full());
    }
    // Reached after an error or a failed batch; `writing` is left as it was, as the queue has not
    // been seen empty.
    co_await woken_within(std::move(wait), delay);
    delay = doubled(delay, kDrainRetryCap);
  }
}

}  // namespace zarno::server
