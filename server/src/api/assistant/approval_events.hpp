#pragma once

#include <optional>
#include <string>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/async/task.hpp"
#include "server/src/api/member.hpp"
#include "server/src/workspaces/assistant_activity.hpp"

namespace zarno::server::api {

// The approval frames of one member's event stream: every notice addressed to the member's person
// and workspace, as an "approval" event with its Activity as data. Subscribed when made, so it
// sees the notices sent from then on; notices lost by falling behind are skipped; it ends when the
// channel closes. Used by one task at a time.
class ApprovalEvents {
 public:
  // No frames: ended from the start.
  ApprovalEvents() = default;
  explicit ApprovalEvents(const Member& member);

  bool open() const { return receiver_.has_value(); }

  // The next frame that is ready now, if any.
  std::optional<std::string> ready();

  // Completes when a notice may be ready or the channel has closed; takes nothing.
  async::Task<void> changed() const;

 private:
  std::optional<async::broadcast::Receiver<ApprovalNotice>> receiver_;
  std::string person_;
  std::string workspace_;
};

// The approval frames for the member; none without one.
ApprovalEvents approval_events(const std::optional<Member>& member);

// "event: approval", the Activity's JSON as data, then an empty line; an Activity that has no
// JSON form (its permission has no name) gives the empty frame, a lone line feed.
std::string approval_frame(const Activity& activity);

}  // namespace zarno::server::api
