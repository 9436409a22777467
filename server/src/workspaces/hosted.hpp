#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"
#include "server/src/workspaces/assistant_activity.hpp"
#include "server/src/workspaces/registry.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/src/workspaces/write_drain.hpp"

namespace zarno::server {

// The hosted mode's handle: the data root under which each workspace's copy lies in
// "workspaces/<id>", the directory behind its mutex, the copies open in this process, and the
// broadcast of assistant approval notices. Shared by the router state and every member of a
// request; any thread may call it. The directory lock is held only for short synchronous
// sequences, never across a wait; a lock whose holder threw is used all the same.
class Hosted {
 public:
  // The directory's lock, through which its operations are called.
  class Guard {
   public:
    Registry* operator->() const { return registry_; }
    Registry& operator*() const { return *registry_; }

   private:
    friend class Hosted;
    Guard(std::unique_lock<std::mutex> lock, Registry* registry)
        : lock_(std::move(lock)), registry_(registry) {}

    std::unique_lock<std::mutex> lock_;
    Registry* registry_;
  };

  // A hosted server over the directory, with copies under `data_root` whose replica observers
  // and write drains run on `runtime`, which must outlive every copy. Each copy's drain delivers
  // its writes through `writer`.
  Hosted(std::filesystem::path data_root, Registry registry, async::Runtime& runtime,
         BatchWriter writer);

  Guard registry();

  // The open copy of the workspace, or none.
  std::optional<Workspace> workspace(std::string_view id) const;

  // The open copy of an active workspace of the directory, opened (its bucket made when missing,
  // its observer, drain and sync hub started) at its first use; none for a workspace the
  // directory does not list as active. Blocking store work: for the blocking pool.
  Result<std::optional<Workspace>> open_workspace(std::string_view id);

  // Deletes the workspace: closes its copy and waits for its tasks to end, removes its folder,
  // then its directory rows and its former members who belong nowhere else. A failed purge can
  // be repeated. Blocking work: for the blocking pool, never from a task.
  Result<void> purge_workspace(std::string_view id);

  // The folder of a workspace's copy.
  std::filesystem::path folder(std::string_view id) const;

  const ApprovalSender& approvals() const { return approvals_; }

 private:
  std::filesystem::path data_root_;
  std::mutex registry_lock_;
  Registry registry_;
  async::Runtime& runtime_;
  BatchWriter writer_;
  mutable std::shared_mutex open_lock_;
  std::map<std::string, Workspace, std::less<>> open_;
  // Serialises first openings, so that one workspace is never started twice.
  std::mutex opening_;
  ApprovalSender approvals_;
};

}  // namespace zarno::server
