/*
 * Turns a broadcast of approval notices into event-stream frames for one member. A caller waits on
 * changed(), then drains ready() until it gives nothing, and stops once open() is false.
 */
#include "server/src/api/assistant/approval_events.hpp"

#include "platform/src/http/sse.hpp"

namespace zarno::server::api {
namespace {

async::Task<void> next_notice(std::optional<async::broadcast::Receiver<ApprovalNotice>> copy) {
  if (copy) co_await copy->recv();
}

}  // namespace

ApprovalEvents::ApprovalEvents(const Member& member)
    : person_(member.person), workspace_(member.workspace) {
  if (member.approvals) receiver_ = member.approvals->subscribe();
}

std::optional<std::string> ApprovalEvents::ready() {
  while (receiver_) {
    auto got = receiver_->try_recv();
    if (!got) return std::nullopt;
    if (!*got) {
      if (std::holds_alternative<async::broadcast::Closed>(got->error())) receiver_.reset();
      continue;
    }
    const auto& notice = **got;
    if (notice.person == person_ && notice.workspace == workspace_) {
      return approval_frame(notice.activity);
    }
  }
  return std::nullopt;
}

// Waiting on a copy of the receiver leaves the notice for ready() to take. The wake may be for
// another member's notice, so ready() can still give nothing. Once the stream has ended this
// completes at once, so a loop must check open().
async::Task<void> ApprovalEvents::changed() const { return next_notice(receiver_); }

ApprovalEvents approval_events(const std::optional<Member>& member) {
  if (!member) return {};
  return ApprovalEvents(*member);
}

std::string approval_frame(const Activity& activity) {
  if (permission_name(activity.label).empty()) return "\n";
  return http::sse_frame(json::write(activity), "approval");
}

}  // namespace zarno::server::api
