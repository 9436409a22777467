#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/replica/records.hpp"

namespace zarno::server::bucket::mirror {

// The hosted answers that a follower of the hosted workspace reacts to, told apart by the kind of
// the error that a source and a pass fail with.
enum class HostedRefusal {
  account_deleted,     // "Your Zarno account was deleted. Sign in again."
  workspace_starting,  // "the workspace is starting"
};

// The error of a refusal, with its fixed text and no cause.
Error refusal(HostedRefusal refusal);

// Where a mirror reads a hosted replica from: its state, its snapshot and change pages, and the
// contents of its draft attachments. Owned by the mirror that reads it, used by one task at a
// time. A failure carries the text of what went wrong, with its cause beneath it.
class ReplicaSource {
 public:
  virtual ~ReplicaSource() = default;

  // The replica's identity, revision and counts.
  virtual async::Task<Result<replica::ReplicaOverview>> state() = 0;

  // One snapshot page of the collection, after the cursor when there is one.
  virtual async::Task<Result<replica::ReplicaSnapshot>> snapshot(std::string collection,
                                                                 std::optional<std::string> after,
                                                                 std::size_t limit) = 0;

  // One page of the change log of the epoch, after `after` and up to `through`.
  virtual async::Task<Result<replica::ReplicaChanges>> changes(std::string epoch, std::string after,
                                                               std::string through,
                                                               std::size_t limit) = 0;

  // The content, in Base64, of a draft attachment at its content version.
  virtual async::Task<Result<std::string>> draft_attachment(std::string epoch, std::string draft_id,
                                                            std::string id,
                                                            std::string version) = 0;
};

}  // namespace zarno::server::bucket::mirror
