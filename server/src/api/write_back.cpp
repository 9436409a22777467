/*
 * Turns a mark read, trash, delete or other provider write on a message into a plan text or, on
 * commit, into queued work. write_back picks the route: one action on the whole conversation for
 * mark read and trash on a remote state, a conversation-wide trash or delete otherwise, and a
 * single message for the rest. The local routes read a message's target, let plan_of refuse the
 * write or find it needless, check that the account is still stored, then queue the write and wake
 * the drain. That order matters: nothing is queued before the checks pass, and the drain is woken
 * only once the queue holds the work.
 */
#include "server/src/api/write_back.hpp"

#include <format>
#include <vector>

#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/threads.hpp"
#include "server/src/bucket/action/provider_writes.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/provider/plans.hpp"

namespace zarno::server::api {
namespace {

using provider::WriteAction;

template <class A>
bool is(const WriteAction& action) {
  return std::holds_alternative<A>(action);
}

ApiError no_handle(std::string_view message_id) {
  return ApiError{404, bucket::no_handle_reason(message_id), {}, {}};
}

// "would MARK READ: ..." becomes "committed MARK READ: ...".
std::string committed_plan(std::string_view plan) {
  // Six is the length of "would " with its space. A plan that starts otherwise is kept whole
  // behind "committed ".
  if (plan.starts_with("would ")) plan.remove_prefix(6);
  return std::format("committed {}", plan);
}

// Only a trash of a message in Trash and an archive of one in the archive are needless; every
// other action counts as a write, even if the message already has that state.
bool nothing_to_do(const bucket::WritebackTarget& target, const WriteAction& action) {
  return (is<provider::Trash>(action) && target.in_trash) ||
         (is<provider::Archive>(action) && target.in_archive);
}

// The plan of the write for a message with its target, and whether anything would be written.
ApiResult<std::pair<std::string, bool>> plan_of(std::string_view message_id,
                                                const bucket::WritebackTarget& target,
                                                const WriteAction& action) {
  // Tested before anything else, so a delete outside Trash is refused on a dry run as well as on a
  // commit.
  if (is<provider::Delete>(action) && !target.in_trash) {
    return std::unexpected(ApiError::coded(409, "not_in_trash", "message is not in Trash"));
  }
  if (nothing_to_do(target, action)) {
    auto plan = TRY(store_result(
        provider::write_back_noop_plan(target.account, message_id, target.handle, action)));
    return std::pair{std::move(plan), false};
  }
  return std::pair{provider::write_back_plan(target.account, message_id, target.handle, action),
                   true};
}

// The target carries only the account's name, so the account is looked up before a write is queued
// under it.
ApiResult<void> require_account(Bucket& bucket, const bucket::WritebackTarget& target) {
  auto account = TRY(store_result(bucket.get_account(target.account)));
  if (!account) {
    return std::unexpected(
        ApiError::bad_request(std::format("no account {}", quoted(target.account))));
  }
  return {};
}

// An empty optional is no failure here: each caller decides whether a message without a target is
// refused or passed over.
ApiResult<std::optional<bucket::WritebackTarget>> target_of(Bucket& bucket,
                                                            std::string_view message_id) {
  return store_result(bucket.writeback_target(message_id));
}

ApiResult<std::vector<std::string>> conversation_of(Bucket& bucket, std::string_view message_id) {
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  return store_result(bucket.action_message_ids(thread_target(thread)));
}

// A message id with the target read for it, so that later steps need not ask the store again.
struct Handled {
  std::string message_id;
  bucket::WritebackTarget target;
};

// The messages of the conversation that have a provider handle, the requested one first and then
// the others by id.
ApiResult<std::vector<Handled>> handled_messages(Bucket& bucket, std::string_view message_id,
                                                 std::span<const std::string> conversation) {
  std::vector<Handled> handled;
  auto add = [&](std::string_view id) -> ApiResult<void> {
    auto target = TRY(target_of(bucket, id));
    if (target) handled.push_back({std::string(id), *std::move(target)});
    return {};
  };
  TRY(add(message_id));
  for (const auto& id : conversation) {
    // The requested message was added first; taking it again would queue its write twice.
    if (id == message_id) continue;
    TRY(add(id));
  }
  return handled;
}

// A trash of the conversation: every message with a handle that is not in Trash yet, in one
// transaction. The plan is the requested message's, or the first one's with a handle when the
// requested message has none; only a conversation without any handle is refused.
ApiResult<WriteBackResponse> trash_conversation(const Workspace& workspace,
                                                std::string_view message_id, bool commit) {
  auto bucket = TRY(open_bucket(workspace));
  auto requested = TRY(target_of(bucket, message_id));
  if (!requested && !commit) {
    // Without a handle of its own, an unknown message has no conversation to plan for.
    auto known = TRY(store_result(bucket.message(message_id)));
    if (!known) return std::unexpected(no_handle(message_id));
  }
  // A requested message with its own target is planned from that alone, without reading the
  // conversation.
  if (requested && !commit) {
    auto plan = TRY(plan_of(message_id, *requested, provider::Trash{}));
    return WriteBackResponse{false, std::move(plan.first)};
  }
  auto conversation = TRY(conversation_of(bucket, message_id));
  auto handled = TRY(handled_messages(bucket, message_id, conversation));
  if (handled.empty()) return std::unexpected(no_handle(message_id));
  // This is the requested message if it has a handle. The reference stays valid because handled is
  // not changed after this point.
  const auto& first = handled.front();
  auto plan = TRY(plan_of(first.message_id, first.target, provider::Trash{}));
  if (!commit) return WriteBackResponse{false, std::move(plan.first)};

  std::vector<std::pair<std::string, WriteAction>> writes;
  for (const auto& message : handled) {
    // With three handled messages of which one lies in Trash, two writes are collected. Each
    // account is checked while collecting, so one missing account ends the call before any write
    // is queued.
    if (message.target.in_trash) continue;
    TRY(require_account(bucket, message.target));
    writes.emplace_back(message.message_id, provider::Trash{});
  }
  // When every handled message was in Trash already, nothing is queued and the drain is left
  // asleep, yet the answer still counts as committed.
  if (!writes.empty()) {
    TRY(store_result(bucket.queue_hosted_write_backs(writes)));
    workspace.wake_writes();
  }
  // The text speaks for the first message alone: if that one was already in Trash, its no-op plan
  // is returned without "committed", whatever was queued for the others.
  return WriteBackResponse{true, plan.second ? committed_plan(plan.first) : plan.first};
}

// A committed delete: the requested message, then every other message of the conversation that
// has a handle and lies in Trash, each in its own transaction.
ApiResult<WriteBackResponse> delete_conversation(const Workspace& workspace,
                                                 std::string_view message_id) {
  // The other messages are gathered before the first delete is queued, because the conversation is
  // found through the requested message and that write changes the local store. The inner block
  // drops this bucket before write_back_message opens its own.
  std::vector<std::string> others;
  {
    auto bucket = TRY(open_bucket(workspace));
    auto conversation = TRY(conversation_of(bucket, message_id));
    for (auto& id : conversation) {
      if (id == message_id) continue;
      auto target = TRY(target_of(bucket, id));
      // The id is moved out of the conversation, which is not read again after the loop.
      if (target && target->in_trash) others.push_back(std::move(id));
    }
  }
  // The requested message goes first: if it has no handle or is outside Trash, the call returns
  // here and the others stay untouched. Its response is the one that answers for the whole
  // conversation.
  auto response = TRY(write_back_message(workspace, message_id, provider::Delete{}, true));
  for (const auto& id : others) {
    // A failure returns at once, and the deletes queued before it remain queued.
    TRY(write_back_message(workspace, id, provider::Delete{}, true));
  }
  return response;
}

// Every action other than mark read is called "Trash", so this fits only the two actions that
// write_back sends to queue_on_conversation.
std::string_view action_name(const WriteAction& action) {
  return is<provider::MarkRead>(action) ? "MarkRead" : "Trash";
}

// Mark read or trash on a mirroring device: one queued action on the whole conversation.
ApiResult<WriteBackResponse> queue_on_conversation(const Workspace& workspace,
                                                   std::string_view message_id,
                                                   const WriteAction& action, bool commit) {
  auto bucket = TRY(open_bucket(workspace));
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  const auto description = std::format("{} conversation {}", action_name(action), quoted(thread));
  if (!commit) return WriteBackResponse{false, std::format("would queue {}", description)};
  // Both branches are wrapped in ActionIntent because Read and Trash are different types, and the
  // conditional needs one common type.
  const action::ActionIntent intent = is<provider::MarkRead>(action)
                                          ? action::ActionIntent{action::intent::Read{}}
                                          : action::ActionIntent{action::intent::Trash{}};
  TRY(store_result(bucket.enqueue_action(thread_target(thread), intent)));
  return WriteBackResponse{true, std::format("queued {}", description)};
}

}  // namespace

// The checks run from the message outwards: handle, plan, then account. A dry run returns before
// the account check, so a plan can succeed where the commit is refused for a missing account.
ApiResult<WriteBackResponse> write_back_message(const Workspace& workspace,
                                                std::string_view message_id,
                                                const WriteAction& action, bool commit) {
  auto bucket = TRY(open_bucket(workspace));
  auto target = TRY(target_of(bucket, message_id));
  if (!target) return std::unexpected(no_handle(message_id));
  auto plan = TRY(plan_of(message_id, *target, action));
  // These names refer into plan, so moving text below empties plan.first, which is not used
  // afterwards.
  auto& [text, writes] = plan;
  // A needless write echoes the caller's flag: on commit the answer says committed although
  // nothing was queued, and its text stays the no-op plan.
  if (!writes) return WriteBackResponse{commit, std::move(text)};
  if (!commit) return WriteBackResponse{false, std::move(text)};
  TRY(require_account(bucket, *target));
  TRY(store_result(bucket.queue_hosted_write_back(message_id, action)));
  workspace.wake_writes();
  return WriteBackResponse{true, committed_plan(text)};
}

ApiResult<WriteBackResponse> write_back(const ApiState& state, const Workspace& workspace,
                                        std::string_view message_id, const WriteAction& action,
                                        bool commit) {
  // A delete or an archive does not take the queued path even on a remote state; it goes on to the
  // routes below.
  const bool queued_path =
      state.remote && (is<provider::MarkRead>(action) || is<provider::Trash>(action));
  if (queued_path) return queue_on_conversation(workspace, message_id, action, commit);
  if (is<provider::Trash>(action)) return trash_conversation(workspace, message_id, commit);
  // Without commit, a delete falls through and is planned for the requested message only.
  if (is<provider::Delete>(action) && commit) return delete_conversation(workspace, message_id);
  return write_back_message(workspace, message_id, action, commit);
}

}  // namespace zarno::server::api
