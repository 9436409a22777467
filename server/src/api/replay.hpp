#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/workspaces/remote_content.hpp"

// The replay of a mirroring device's queued actions to the hosted service: in gesture order,
// equal neighbouring batch actions as one /batch request and the rest one by one, each settled by
// the hosted reply. The store is opened for each step and never held across a request.
namespace zarno::server {
class Bucket;
}

namespace zarno::server::api {

// One run over the bucket at `path`: re-queues what an interrupted run left, then delivers
// passes of replayable actions until a pass finds nothing left to try. Holds the client's replay
// lock throughout, so runs of all its copies queue behind each other. Without a sign-in it
// returns at once. Delivered actions leave the queue; retryable failures stay for a later run; a
// refused gesture is rolled back, but a refused send becomes a draft save again, with a problem
// that tells why and whether the message may have left, and a refused draft save is kept,
// blocked, so that no message is lost. What the run gave up is told on the remote's hub, one
// refusal per kind of change, even when the run then fails. Fails on a store error and on a 401
// from the hosted service; what is not settled stays queued.
async::Task<Result<void>> replay_actions(RemoteContent remote, std::string path, std::string key);

// Starts `replay_actions` on the running task's runtime and returns at once; a failed run is
// written to standard error as "mail actions: " and the error with its causes. Only a task may
// call it.
void replay_actions_in_background(const RemoteContent& remote, std::string path, std::string key);

// The requests of one action that the hosted /batch route cannot carry (archive, move, note,
// rename, draft save, send), sent in order with the action's id as idempotency key and a
// 20-second limit each; gives the replies up to and including the first that is not 2xx.
async::Task<Result<std::vector<RemoteReply>>> replay_action(RemoteContent remote,
                                                            RemoteCredentials credentials,
                                                            action::QueuedAction queued,
                                                            std::vector<std::string> message_ids);

// Stores locally the copy of a queued send that the hosted service has sent, built as the send
// endpoint builds it, once the first reply names the queued Message-ID.
Result<void> materialize_replayed_send(Bucket& bucket, const action::QueuedAction& queued,
                                       std::span<const RemoteReply> replies);

}  // namespace zarno::server::api
