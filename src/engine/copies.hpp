#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/api/read_records.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/directory_records.hpp"
#include "server/src/workspaces/remote_content.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "server/src/workspaces/write_drain.hpp"
#include "src/engine/local_router.hpp"
#include "src/engine/runtime_handle.hpp"

namespace zarno::engine {

// The key every bucket of the workspace copies is opened with.
inline constexpr std::string_view kBucketKey = "device";

// The folder in a copy's directory that keeps the desk's copies of messages not yet saved as a
// draft or sent (src/compose_view/unsent.hpp); it goes with the copy's mail.
inline constexpr std::string_view kUnsentFolder = "unsent";

// A path of the data root as text, with bytes that are not UTF-8 replaced: how the engine names
// its buckets and files. Pure.
std::string path_text(const std::filesystem::path& path);

// The server configuration of the engine's routers: the development sign-in, whose one accepted
// bearer token is the local token, and nothing else.
server::api::Config engine_config(std::string token);

// The provider writer of the engine's routers: the desktop hands no writes to mail providers
// (the hosted service does), so every batch is refused and stays queued.
server::BatchWriter no_provider_writes();

// What the main window paints first, before any request: the last used copy's id, a read-only
// connection to its bucket and the space to show.
struct CachedOpening {
  std::string workspace;
  server::Bucket bucket;
  std::string start_space;
};

// The engine's local copies of hosted workspaces, one current at a time. Each copy is a bucket
// in a directory of its own under the data root ("workspaces/<id>/zarno.db"; the copy without a
// workspace id lives in the data root itself). Selecting a copy builds its router and publishes
// it on the router channel, starts its follower and target publisher, and records the choice in
// the "workspace" file; forgetting stops them and removes the copies from disk. Built once by
// the engine start and shared; every member may be called from any thread, and all asynchronous
// work runs on the engine's runtime.
class WorkspaceCopies {
 public:
  struct Parts {
    RuntimeHandle runtime;
    std::filesystem::path root;
    std::string token;
    std::shared_ptr<server::DeviceSession> session;
    server::SyncControl hub;
    RouterSender routers;
  };

  // The copy that is current: its bucket, the client its queued changes go out through, and
  // the handles of its tasks.
  struct Current {
    std::optional<std::string> id;
    std::string bucket_path;
    server::RemoteContent hosted;
    std::vector<async::JoinHandle<void>> tasks;
  };

  // The current-copy slot, held: at most one holder works on the copies at a time.
  class Slot {
   public:
    std::optional<Current>& operator*() { return *current_; }
    std::optional<Current>* operator->() { return current_; }

   private:
    friend WorkspaceCopies;
    Slot(async::Mutex::Guard guard, std::optional<Current>* current)
        : guard_(std::move(guard)), current_(current) {}
    async::Mutex::Guard guard_;
    std::optional<Current>* current_;
  };

  explicit WorkspaceCopies(Parts parts);
  WorkspaceCopies(const WorkspaceCopies&) = delete;
  WorkspaceCopies& operator=(const WorkspaceCopies&) = delete;
  // Asks the current copy's tasks to stop, without waiting for them.
  ~WorkspaceCopies();

  // Makes the copy of the hosted workspace `id` current (with none, the copy without a
  // workspace id), on the engine's runtime whatever runtime the caller is on. Fails with "sign in
  // to open a workspace" when signed out, or when a sign-in ended since the call began; with the
  // failing step's text otherwise, the previous copy then staying current.
  async::Task<Result<void>> select(std::optional<std::string> id);

  // Sends what the current copy's queue holds now, once any replay in flight has ended (ten
  // seconds at most), and gives how many messages it still holds unsent: sends that the hosted
  // service could not be reached for or did not take yet. None without a current copy. A
  // sign-out asks first, for the forgetting that follows would take those messages with it.
  async::Task<Result<std::size_t>> send_queued();

  // Stops the current copy's tasks and publishes an empty router; then sends what its queue
  // still holds, once any replay in flight has ended, takes the sign-in from its client and waits
  // for a replay still running, so that nothing writes to the copy afterwards (each wait ten
  // seconds at most); then removes every copy and the markers from disk. The caller holds the
  // slot.
  async::Task<Result<void>> forget(Slot& current);

  // Removes the local mail under the data root `root`: every hosted copy, the copy without a
  // workspace id with its log files, and the markers. Missing entries are skipped; the first
  // removal that fails is the error. The caller makes sure that no copy is open there.
  static Result<void> remove_local_mail(const std::filesystem::path& root);

  // Keeps the bodies that a hosted thread reply carries in the current copy, when that copy is
  // still the one of `workspace` and no sign-in ended since `generation` was read. Returns at
  // once; failures are printed.
  void retain_thread(std::uint64_t generation, std::optional<std::string> workspace,
                     server::api::ThreadResponse thread);

  async::Task<Slot> lock();
  // For a thread outside every runtime, such as the engine thread after its runtime is gone.
  Slot lock_blocking();

  // The last used copy, when it is mirrored far enough to be shown, unless the device was
  // signed out.
  std::optional<CachedOpening> cached_opening() const;
  // The id in the "workspace" file; none when it cannot be read.
  std::optional<std::string> last_used() const;
  // Removes the "workspace" file; a failure other than its absence is printed.
  void clear_opening() const;
  // Keeps, in the copy's directory, the membership it was opened for, so that a start without
  // the service can open it again with the same rights; a failure is printed.
  void remember_membership(const server::MemberOf& membership) const;
  // The membership kept for the copy of `id`; none when nothing readable was kept.
  std::optional<server::MemberOf> kept_membership(std::string_view id) const;
  // Writes the space (or "main") to the copy's "start-space" file; a failure is printed.
  void remember_start_space(std::string_view id, std::optional<std::string_view> space) const;
  // Where the copy of `id` lives; the data root for an empty id. Refuses an id that is not one
  // plain path segment.
  Result<std::filesystem::path> directory(std::string_view id) const;

  // Whether the local copy is in step with the hosted workspace, so that it may answer.
  bool ready() const { return ready_->load(); }
  // Raised when the hosted service says that the account is gone.
  const std::shared_ptr<async::Notify>& session_end() const { return session_end_; }
  const std::filesystem::path& root() const { return parts_.root; }
  // The engine's hub: what every copy's sync and replay tell the windows.
  const server::SyncControl& hub() const { return parts_.hub; }

 private:
  async::Task<Result<void>> open_copy(std::optional<std::string> id, std::uint64_t generation);
  async::Task<void> retain(std::uint64_t generation, std::optional<std::string> workspace,
                           server::api::ThreadResponse thread);
  Result<server::RemoteContent> hosted_client(const std::optional<std::string>& id) const;

  Parts parts_;
  std::shared_ptr<async::Notify> session_end_ = std::make_shared<async::Notify>();
  std::shared_ptr<std::atomic<bool>> ready_ = std::make_shared<std::atomic<bool>>(false);
  async::Mutex mutex_;
  std::optional<Current> current_;  // Guarded by mutex_.
};

}  // namespace zarno::engine
