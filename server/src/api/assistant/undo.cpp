/*
 * Puts back what an assistant's action changed and records how that ended. undo_action loads the
 * stored action, checks who is asking, parses the undo record and claims the action by moving it
 * from "succeeded" to "undoing". The request that wins the claim runs Restore, a visitor with one
 * overload for each kind of record, which writes through the provider or into the local bucket.
 * The action then ends as "undone", or returns to "succeeded" with the error and its undo record,
 * so that the undo can be tried again.
 */
#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/assistant/approvals.hpp"
#include "server/src/api/assistant/connections.hpp"
#include "server/src/api/assistant/undo_record.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/write_back.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/hosted.hpp"

// Putting back what a reversible assistant action changed.
namespace zarno::server::api {
namespace {

using provider::WriteAction;

ApiResult<void> written_back(const Workspace& workspace, const std::string& message_id,
                             const WriteAction& write) {
  TRY(write_back_message(workspace, message_id, write, true));
  return {};
}

// Each step opens the bucket anew and commits on its own.
struct Restore {
  // Held by reference, so the workspace must outlive the visitor; undo_action keeps it in its
  // frame while it awaits the restore.
  const Workspace& workspace;

  ApiResult<Bucket> bucket() const { return open_bucket(workspace); }

  ApiResult<void> operator()(const undo::Move& move) const {
    // Messages return to the Trash before the conversation's own state is restored. A failure here
    // skips the local restore but leaves the messages already trashed where they are, and a retry
    // goes through the whole list again.
    for (const auto& id : move.trashed) {
      TRY(written_back(workspace, id, provider::Trash{}));
    }
    auto store = TRY(bucket());
    return store_result(store.restore_assistant_thread(
        move.thread, move.state, std::span<const undo::Landing>(move.landings)));
  }

  ApiResult<void> operator()(const undo::Later& later) const {
    auto store = TRY(bucket());
    // A Later record carries no placements, so none are passed, unlike the span a Move passes even
    // when it is empty.
    return store_result(store.restore_assistant_thread(later.thread, later.state, std::nullopt));
  }

  ApiResult<void> operator()(const undo::Read& read) const {
    for (const auto& id : read.ids) {
      auto target = TRY(has_handle(id));
      // A message without a provider handle is skipped, so it does not fail the undo for the
      // others.
      if (!target) continue;
      const WriteAction write =
          read.was_unread ? WriteAction(provider::MarkUnread{}) : WriteAction(provider::MarkRead{});
      TRY(written_back(workspace, id, write));
    }
    return {};
  }

  // A pin whose message has a provider handle goes back through the provider, whatever its
  // source: a pin still waiting to be written there would otherwise undo the local change when
  // it lands. A message no provider holds is changed locally only.
  ApiResult<void> operator()(const undo::Pin& pin) const {
    const auto change = [&](const std::vector<std::string>& pair, bool pinned) -> ApiResult<void> {
      // The first element is the message id; the second, the source, plays no part in the change.
      // Any other length ends the undo with an internal error before this pair is touched.
      if (pair.size() != 2) return std::unexpected(ApiError::internal("a pin is a pair"));
      const auto& id = pair[0];
      auto target = TRY(has_handle(id));
      if (target) {
        return written_back(workspace, id,
                            pinned ? WriteAction(provider::Pin{}) : WriteAction(provider::Unpin{}));
      }
      auto store = TRY(bucket());
      // Without a provider to write to, the change is made by applying a confirmation directly,
      // with on_provider false for a restored pin.
      const provider::WriteBackConfirmation confirmed =
          pinned ? provider::WriteBackConfirmation(provider::Pinned{.on_provider = false})
                 : provider::WriteBackConfirmation(provider::Unpinned{});
      return store_result(store.apply_write_back(id, confirmed));
    };
    // Removals come first, so a message that stands in both lists ends up pinned.
    for (const auto& pair : pin.remove) {
      TRY(change(pair, false));
    }
    for (const auto& pair : pin.restore) {
      TRY(change(pair, true));
    }
    return {};
  }

  ApiResult<void> operator()(const undo::Sender& sender) const {
    auto store = TRY(bucket());
    return store_result(store.restore_assistant_sender(sender.sender, sender.decision));
  }

  ApiResult<bool> has_handle(const std::string& id) const {
    auto store = TRY(bucket());
    auto target = TRY(store_result(store.writeback_target(id)));
    return target.has_value();
  }
};

// Reads the action again, so a request that lost the claim answers with the current outcome and
// not the one it loaded earlier.
http::Response answer_action(const Member& member, std::int64_t id) {
  auto found = TRY_ANSWER(action(member, id));
  return http::Response::json(found.activity);
}

}  // namespace

http::Task<http::Response> undo_action(ApiState, http::Request request) {
  auto id = CO_TRY_ANSWER(action_id(request));
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  CO_TRY_ANSWER(member->permit(Need::change));
  auto found = CO_TRY_ANSWER(action(*member, id));
  // An assistant undoes only its own actions; another's are not there for it.
  if (const auto* caller = request.extensions().get<AssistantCaller>();
      caller != nullptr && caller->client != found.activity.client) {
    co_return missing_action().into_response();
  }
  // Repeating an undo is no error: it answers with the action as it stands, which may still be
  // "undoing" while another request works.
  if (found.activity.outcome == "undoing" || found.activity.outcome == "undone") {
    co_return http::Response::json(found.activity);
  }
  if (!found.undo) co_return ApiError::conflict("This action has no undo.").into_response();
  // Parsed before the claim, so a record that cannot be read fails while the action is still
  // "succeeded" and does not leave it "undoing".
  auto record = CO_TRY_ANSWER(store_result(json::from_value<undo::Undo>(*found.undo)));
  auto claimed = CO_TRY_ANSWER(store_result(member->hosted->registry()->claim_assistant_action(
      member->person, member->workspace, id, "succeeded", "undoing")));
  if (!claimed) co_return answer_action(*member, id);

  // Only the request that won the claim restores, so two undos never both act.
  auto restored =
      co_await async::blocking([&] { return std::visit(Restore{workspace}, record.change); });
  // Taken only after the await, so the registry is not held while mail is being restored; the same
  // handle then serves the update and the final read.
  auto registry = member->hosted->registry();
  // The end is recorded before a failed restore is answered. Returning the error first would leave
  // the action "undoing", and the check above would then answer every later undo without restoring
  // anything.
  CO_TRY_ANSWER(store_result(
      restored
          ? registry->finish_assistant_action(member->person, member->workspace, id, "undone",
                                              std::nullopt, std::nullopt)
          : registry->finish_assistant_action(member->person, member->workspace, id, "succeeded",
                                              restored.error().message, found.undo)));
  CO_TRY_ANSWER(std::move(restored));
  auto after = CO_TRY_ANSWER(
      store_result(registry->assistant_action(member->person, member->workspace, id)));
  if (!after) co_return missing_action().into_response();
  co_return http::Response::json(after->activity);
}

}  // namespace zarno::server::api
