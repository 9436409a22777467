#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/workspaces/sync_control.hpp"

namespace zarno::server {
class RemoteContent;
}

namespace zarno::engine {

// What the engine asks of the hosted-service client that each workspace copy is built with: the
// client itself, which the copy's router forwards to, and the replay of the copy's queued
// actions with the credentials of the current sign-in. The engine's owner supplies it at start;
// one is shared by every copy, and any thread may call it.
class HostedService {
 public:
  virtual ~HostedService() = default;

  // A client that reaches the hosted service for a copy, its requests carrying the
  // "Zarno-Workspace" header when a workspace is named. Fails when the client cannot be built or
  // the id cannot be a header value.
  virtual Result<std::shared_ptr<server::RemoteContent>> client(
      const server::SyncControl& hub, const std::optional<std::string>& workspace) = 0;

  // Gives the client the hosted service's address and the bearer token to replay with.
  virtual Result<void> configure(server::RemoteContent& client, std::string url,
                                 std::string token) = 0;

  // Replays the replayable queued actions of the bucket to the hosted service and settles each
  // reply.
  virtual async::Task<Result<void>> replay_actions(std::shared_ptr<server::RemoteContent> client,
                                                   std::string bucket_path,
                                                   std::string bucket_key) = 0;
};

}  // namespace zarno::engine
