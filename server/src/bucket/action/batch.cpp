/*
 * Carries out one verb over a list of targets on the local database and queues provider writes for
 * the messages that take one. hosted_batch cuts the list into runs, each in its own write; for
 * each target, batch_target finds the key that the verb works on and apply_verb does the work. A
 * refusal of a single target is returned as data and collected, while an error in a Result ends
 * the whole batch.
 */
#include <algorithm>
#include <format>
#include <span>

#include "server/src/bucket/action/batch_records.hpp"
#include "server/src/bucket/action/provider_writes.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/screener.hpp"
#include "server/src/bucket/sender_routes.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server {
namespace {

using action::BatchFailure;
namespace verb = action::verb;

// What one target came to: a failure, or applied with or without a queued provider write.
struct TargetOutcome {
  // When this is set, hosted_batch does not count the target as committed and does not look at
  // `queued`.
  std::optional<BatchFailure> failure;
  bool queued = false;
};

// Queues the write for each message of the thread; `local` applies the change to a message for
// which nothing was queued. Gives whether any write was queued.
Result<bool> thread_walk(sqlite::Connection& db, std::string_view thread,
                         const provider::WriteAction& write, bool only_in_trash,
                         std::optional<provider::WriteBackConfirmation> local = std::nullopt) {
  bool queued = false;
  // The choice is made message by message, so one thread may have some messages queued and others
  // changed locally. Without `local`, a message that takes no write is left as it is.
  for (const auto& message_id : TRY(bucket::thread_message_ids(db, thread))) {
    if (TRY(bucket::queue_hosted_write(db, message_id, write, only_in_trash))) {
      queued = true;
    } else if (local) {
      TRY(bucket::confirm_write(db, message_id, *local));
    }
  }
  return queued;
}

Result<bool> has_handle(sqlite::Connection& db, std::string_view message_id) {
  return db.one<bool>("SELECT EXISTS (SELECT 1 FROM provider_ref WHERE message_id = ?1)",
                      message_id);
}

Result<bool> thread_has_handle(sqlite::Connection& db, std::string_view thread) {
  return db.one<bool>(
      "SELECT EXISTS (SELECT 1 FROM messages m JOIN provider_ref p "
      "ON p.message_id = m.message_id WHERE m.thread = ?1)",
      thread);
}

// Pins the target message at its provider, else the thread's newest message that has a handle,
// else the target message locally.
Result<bool> pin_one(sqlite::Connection& db, std::string_view message_id, std::string_view thread) {
  // The handle is looked up first because a pin goes to a single message: the one the user chose,
  // if its provider can be told.
  if (TRY(has_handle(db, message_id))) {
    return bucket::queue_hosted_write(db, message_id, provider::Pin{}, false);
  }
  // Equal dates are ordered by message id, which makes the choice the same on every run.
  for (const auto& candidate :
       TRY(db.query<std::string>("SELECT message_id FROM messages WHERE thread = ?1 "
                                 "ORDER BY date DESC, message_id DESC",
                                 thread))) {
    if (TRY(has_handle(db, candidate))) {
      return bucket::queue_hosted_write(db, candidate, provider::Pin{}, false);
    }
  }
  // Reached when no message of the thread has a handle, so the pin is recorded locally and nothing
  // is queued.
  TRY(bucket::confirm_write(db, message_id, provider::Pinned{false}));
  return false;
}

Result<TargetOutcome> apply_verb(sqlite::Connection& db, const action::BatchAction& action,
                                 std::string_view target, std::string_view resolved) {
  // `target` is the text the caller sent, used in failures and as the message to pin. `resolved`
  // is what batch_target made of it: the thread for verbs on messages, the unchanged text for
  // verbs on senders and drafts.
  return std::visit(
      [&]<class V>(const V& gesture) -> Result<TargetOutcome> {
        if constexpr (std::is_same_v<V, verb::Screen>) {
          TRY(bucket::set_sender_verdict(db, resolved, gesture.verdict));
        } else if constexpr (std::is_same_v<V, verb::Route>) {
          TRY(bucket::route_approving(db, resolved, gesture.view));
        } else if constexpr (std::is_same_v<V, verb::State>) {
          // A bulk gesture carries no time of its own, so none is passed, unlike the replay of a
          // stored action.
          TRY(bucket::set_thread_state(db, resolved, gesture.state, gesture.until, gesture.cancel,
                                       std::nullopt));
        } else if constexpr (std::is_same_v<V, verb::DeleteDraft>) {
          TRY(db.run("DELETE FROM drafts WHERE id = ?1", resolved));
        } else if constexpr (std::is_same_v<V, verb::PutInView>) {
          // The walk gets no local change, since put_thread_in_view makes the local placement for
          // the whole thread.
          const bool queued = TRY(thread_walk(db, resolved, provider::Archive{}, true));
          TRY(bucket::put_thread_in_view(db, resolved, gesture.view, false));
          return TargetOutcome{std::nullopt, queued};
        } else if constexpr (std::is_same_v<V, verb::Read>) {
          // In a thread of three messages where one takes a provider write, the other two are
          // marked locally and the target still reports a queued write.
          const bool queued =
              gesture.seen
                  ? TRY(thread_walk(db, resolved, provider::MarkRead{}, false, provider::Read{}))
                  : TRY(thread_walk(db, resolved, provider::MarkUnread{}, false,
                                    provider::Unread{}));
          return TargetOutcome{std::nullopt, queued};
        } else if constexpr (std::is_same_v<V, verb::Pin>) {
          if (gesture.pinned)
            return TargetOutcome{std::nullopt, TRY(pin_one(db, target, resolved))};
          return TargetOutcome{std::nullopt, TRY(thread_walk(db, resolved, provider::Unpin{}, false,
                                                             provider::Unpinned{}))};
        } else if constexpr (std::is_same_v<V, verb::Trash>) {
          // Only the provider takes mail to the trash. A message without a handle in a
          // conversation it holds is passed over; a conversation it holds nothing of is
          // reported as not done.
          if (!TRY(thread_has_handle(db, resolved))) {
            return TargetOutcome{BatchFailure{std::string(target), 404, std::nullopt,
                                              bucket::no_handle_reason(target)},
                                 false};
          }
          // Once the thread is known to have a handle, the target counts as carried out, even if
          // the walk reports that nothing was queued.
          return TargetOutcome{std::nullopt,
                               TRY(thread_walk(db, resolved, provider::Trash{}, false))};
        } else {
          // Stops the build when a verb is added without a branch of its own.
          static_assert(std::is_same_v<V, verb::Delete>);
          // A walk that queued nothing is the refusal here, and it has changed nothing locally
          // because no local change was passed.
          if (!TRY(thread_walk(db, resolved, provider::Delete{}, true))) {
            return TargetOutcome{
                BatchFailure{std::string(target), 409, "not_in_trash", "message is not in Trash"},
                false};
          }
          return TargetOutcome{std::nullopt, true};
        }
        // Reached by the verbs that work on local tables alone: screen, route, state and
        // delete_draft.
        return TargetOutcome{};
      },
      action.value);
}

}  // namespace

Result<std::variant<std::string, BatchFailure>> Bucket::batch_target(
    const action::BatchAction& action, std::string_view target) {
  using Resolved = std::variant<std::string, BatchFailure>;
  // No lookup is made for these, so deleting a draft id that does not exist still counts as
  // committed.
  if (std::holds_alternative<verb::Screen>(action.value) ||
      std::holds_alternative<verb::DeleteDraft>(action.value)) {
    return Resolved(std::string(target));
  }
  if (std::holds_alternative<verb::Route>(action.value)) {
    // Refused before anything is written. As hosted_batch calls this inside the open write, the
    // verdict reflects the targets already handled.
    if (TRY(sender_verdict(target)) == model::Verdict::out) {
      return Resolved(BatchFailure{std::string(target), 409, std::nullopt,
                                   "sender is screened out; approve first"});
    }
    return Resolved(std::string(target));
  }
  // There are two layers of optional: the outer is empty when no such message exists, the inner
  // when the message has no thread. Both are answered with 404.
  auto thread = TRY(db_.optional<std::optional<std::string>>(
      "SELECT thread FROM messages WHERE message_id = ?1", target));
  if (!thread || !*thread) {
    return Resolved(BatchFailure{std::string(target), 404, std::nullopt,
                                 std::format("unknown message_id {}", quoted(target))});
  }
  return Resolved(**std::move(thread));
}

Result<action::HostedBatch> Bucket::hosted_batch(const action::BatchRequest& request) {
  action::HostedBatch result;
  const auto& targets = request.targets;
  // Each run of targets is a write of its own, so that a long batch holds the write lock no
  // longer than a gesture does and the other writers take their turns between its runs.
  for (std::size_t start = 0; start < targets.size(); start += action::kTargetsPerWrite) {
    // With 1,200 targets and 500 per write, the runs cover 0 to 499, 500 to 999 and 1000 to 1199;
    // the minimum trims the last one.
    const auto end = std::min(targets.size(), start + action::kTargetsPerWrite);
    auto write = TRY(begin_write());
    for (const auto& target : std::span(targets).subspan(start, end - start)) {
      // Targets are not merged: two message ids of one thread resolve to the same key, and the
      // verb runs for each of them.
      auto resolved = TRY(batch_target(request.action, target));
      if (auto* failure = std::get_if<BatchFailure>(&resolved)) {
        result.failed.push_back(std::move(*failure));
        continue;
      }
      auto outcome = TRY(apply_verb(db_, request.action, target, std::get<std::string>(resolved)));
      // The run still commits after a refusal, so apply_verb must return a failure only while the
      // target is unchanged.
      if (outcome.failure) {
        result.failed.push_back(*std::move(outcome.failure));
        continue;
      }
      ++result.committed;
      result.queued = result.queued || outcome.queued;
    }
    // An error before this point leaves the run uncommitted and returns without the result, so the
    // caller does not learn the counts of earlier runs, which stay committed.
    TRY(commit(std::move(write)));
  }
  return result;
}

}  // namespace zarno::server
