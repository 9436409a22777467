#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/async/notify.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/action/provider_writes.hpp"
#include "server/src/provider/records.hpp"
#include "server/src/workspaces/sync_control.hpp"

namespace zarno::server {

class Bucket;

// Hands one account's writes to its provider in one call: one outcome per item in item order,
// or one error for the whole batch. It may be called from any task, for several accounts at once.
using BatchWriter = std::function<
    async::Task<Result<std::vector<std::pair<std::string, provider::WriteBackOutcome>>>>(
        AccountRecord account, std::vector<provider::WriteBackItem> items)>;

// The writer of mock mode: every batch goes to a fresh empty mock provider, which confirms it.
BatchWriter mock_batch_writer();
// The writer of real accounts: every batch goes to the account's own IMAP or JMAP server.
BatchWriter real_batch_writer();

// The result of one pass over the queue: the store failed; the queue was empty (with the pass's
// connection, for the checkpoint that ends a run of writes); or the pass went through every
// account, `batch_failed` telling whether some account's provider call failed as a whole or left
// writes unanswered.
struct DrainIdle {
  std::shared_ptr<Bucket> bucket;
};
struct DrainWorked {
  bool batch_failed = false;
};
using DrainOutcome = std::variant<Error, DrainIdle, DrainWorked>;

// The failure last reported for each account whose provider call failed as a whole. A call that
// keeps failing with the same text is reported once, not on every pass, until it succeeds or
// fails otherwise. Owned by one drain and used by one pass at a time.
using ReportedFailures = std::map<std::string, std::string>;

// How long the drain waits after failed passes: 1 second, doubling to a minute.
inline constexpr std::chrono::seconds kDrainFirstDelay{1};
inline constexpr std::chrono::seconds kDrainRetryCap{60};

// The long-running task that delivers a workspace copy's queued provider writes: a pass as soon
// as it runs, so that writes left by an earlier run go out, then one whenever `wakeup` fires,
// with back-off waits after failures. It reports `writing` on the hub, checkpoints the log after
// each run of writes and never ends by itself; its handle belongs to the copy's replica observer.
async::Task<void> drain_writes(std::string bucket_path, std::string bucket_key, SyncControl hub,
                               std::shared_ptr<async::Notifier> wakeup, BatchWriter writer);

// One pass: each account's sendable writes in one provider call, its results settled in the
// bucket. Confirmed writes leave the queue with their confirmation applied; refused ones leave it
// with a problem row; the writes of an account whose call failed stay queued, as do flag changes
// of a message that is being moved in the same pass (they go out with its new handle). A call
// that failed is recorded as a problem unless `reported` shows it failed so before.
async::Task<DrainOutcome> drain_once(std::string bucket_path, std::string bucket_key,
                                     SyncControl hub, BatchWriter writer,
                                     std::chrono::seconds retry_cap,
                                     std::shared_ptr<async::Notifier> wakeup,
                                     std::shared_ptr<ReportedFailures> reported);

// Settles one account's results, retrying with its own back-off (up to `retry_cap`, cut short by
// `wakeup`) until the store takes them. The bucket must outlive the task.
async::Task<void> settle_with_retry(Bucket& bucket, std::vector<bucket::SettledWrite> confirmations,
                                    std::vector<std::int64_t> done, std::chrono::seconds retry_cap,
                                    std::shared_ptr<async::Notifier> wakeup);

}  // namespace zarno::server
