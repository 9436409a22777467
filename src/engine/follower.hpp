#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/async/notify.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/async/watch.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/remote_content.hpp"
#include "server/src/workspaces/sync_control.hpp"

// Keeping a workspace copy in step with the hosted workspace it mirrors: the current sign-in
// turned into a hosted target, and the follower that mirrors that target whenever its event
// stream says that something changed. Both run on the engine's runtime, one pair per selected
// copy, and report their failures on standard error only.
namespace zarno::engine {

// The hosted target of the current sign-in: the service's base address, the bearer token and
// the copy's hosted workspace, if it names one.
struct Remote {
  std::string url;
  std::string token;
  std::optional<std::string> workspace;

  bool operator==(const Remote&) const = default;
};

using TargetSender = async::watch::Sender<std::optional<Remote>>;
using TargetReceiver = async::watch::Receiver<std::optional<Remote>>;

// What a copy hands to its follower.
struct FollowedCopy {
  std::string bucket_path;
  // The copy's hosted-service client, whose credentials replay the queued actions.
  server::RemoteContent hosted;
  server::SyncControl hub;
  // Woken once when the hosted service says the account was deleted.
  std::shared_ptr<async::Notify> session_end;
  // Set once the first mirror pass of a connection has completed.
  std::shared_ptr<std::atomic<bool>> ready;
};

// Publishes the hosted target of the stored sign-in whenever it changes, and gives the copy's
// client the current credentials. Ends when the sign-in store's channel closes.
async::Task<void> session_remotes(std::shared_ptr<server::DeviceSession> session,
                                  std::optional<std::string> workspace,
                                  server::RemoteContent hosted, TargetSender targets);

// Follows the published target: mirrors it, follows its "/events" stream with a mirror pass for
// every frame that carries data, announces arrivals once their mail is stored, replays queued
// actions every 5 seconds while connected, and reconnects after failures (250 ms doubling to
// 2 s). Going out of reach of the hosted service is a warning said once, and coming back an
// information line; a fault is an error said once until it changes or a connection succeeds.
// Ends when the target channel closes or the hosted service reports the account deleted.
async::Task<void> follow_mirror(TargetReceiver targets, FollowedCopy copy);

// Completes once a follower's next connection has finished its first mirror pass. Never fails;
// the caller bounds the wait.
async::Task<void> catch_up();

}  // namespace zarno::engine
