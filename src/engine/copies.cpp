/*
 * Keeps one hosted workspace at a time open as a local bucket and runs the background work that
 * belongs to it. A selection prepares a router and client, stops the previous copy's tasks, starts
 * new ones, publishes the router and records the choice on disk. Selecting, sending, forgetting
 * and storing message bodies take turns through the Slot, which holds the mutex; the functions
 * that read or write the small marker files do not take it. Work that had to wait for the Slot
 * compares the session generation noted when it was asked for, so a sign-in that has since ended
 * changes nothing.
 */
#include "src/engine/copies.hpp"

#include <algorithm>
#include <format>
#include <system_error>
#include <utility>
#include <variant>

#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/files.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/api/device_router.hpp"
#include "server/src/api/replay.hpp"
#include "src/engine/follower.hpp"
#include "src/engine/notifications.hpp"

namespace zarno::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkspaceMarker = "workspace";
constexpr std::string_view kStartSpace = "start-space";
constexpr std::string_view kMembership = "membership";
constexpr std::string_view kBucketFile = "zarno.db";
// How long forgetting the copies waits for its queued changes to go, and then for a replay
// still running, before the files go all the same.
constexpr auto kReplayLimit = std::chrono::seconds(10);

// A path that does not exist counts as removed: remove_all reports no error for it.
Result<void> remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return fail(std::format("remove {}: {}", path_text(path), error.message()));
  return {};
}

async::Task<void> stop_tasks(std::vector<async::JoinHandle<void>> tasks) {
  // Every task is told to stop before the first wait, so they wind down side by side. Returning
  // only after the last wait lets the caller replace or delete what they were using.
  for (auto& task : tasks) task.abort();
  for (auto& task : tasks) co_await task.abort_and_wait();
}

// Runs the task on the engine's runtime and waits for its result without tying its fate to the
// caller: a caller that gives up leaves the task to finish.
async::Task<Result<void>> on_engine(const RuntimeHandle& runtime, async::Task<Result<void>> work) {
  auto [sender, receiver] = async::oneshot::channel<Result<void>>();
  // The lambda captures nothing and takes both values as parameters, which live in the spawned
  // task's own frame. Captures would live in this frame and be gone once a caller gives up.
  auto run = [](async::Task<Result<void>> work,
                async::oneshot::Sender<Result<void>> sender) -> async::Task<void> {
    sender.send(co_await std::move(work));
  };
  auto task = runtime.spawn(run(std::move(work), std::move(sender)));
  if (!task) co_return fail("the mail engine is not running");
  task->detach();
  auto outcome = co_await receiver.receive();
  // Nothing arrives when the sender is destroyed unused, as when the task is dropped before its
  // work ends.
  if (!outcome) co_return fail("the workspace selection ended without an answer");
  co_return std::move(*outcome);
}

// Sends what the copy's queue holds, after any replay in flight, within the limit; a failure
// leaves the rest queued and is only told.
async::Task<void> send_what_is_queued(const server::RemoteContent& hosted,
                                      const std::string& bucket_path) {
  auto sent = co_await async::timeout(
      kReplayLimit, server::api::replay_actions(hosted, bucket_path, std::string(kBucketKey)));
  if (!sent) {
    log::warn("send queued changes", "they were not sent", {{"why", sent.error().full()}});
  }
}

}  // namespace

std::string path_text(const fs::path& path) { return utf8::lossy(path.native()); }

server::api::Config engine_config(std::string token) {
  return {.api = server::api::ApiConfig{.mode = server::api::ApiMode::dev,
                                        .local_token = std::move(token)}};
}

server::BatchWriter no_provider_writes() {
  return [](server::AccountRecord, std::vector<server::provider::WriteBackItem>)
             -> async::Task<
                 Result<std::vector<std::pair<std::string, server::provider::WriteBackOutcome>>>> {
    co_return fail("the desktop hands no writes to mail providers");
  };
}

WorkspaceCopies::WorkspaceCopies(Parts parts) : parts_(std::move(parts)) {}

WorkspaceCopies::~WorkspaceCopies() {
  if (!current_) return;
  // A destructor cannot co_await, so unlike stop_tasks this can only ask.
  for (auto& task : current_->tasks) task.abort();
}

Result<fs::path> WorkspaceCopies::directory(std::string_view id) const {
  if (id.empty()) return parts_.root;
  // The length 2 is given because a plain string literal would end at the NUL and leave only the
  // slash to search for. So "a/b" is refused, while "a.b" becomes workspaces/a.b under the root.
  if (id == "." || id == ".." || id.find_first_of(std::string_view("/\0", 2)) != id.npos) {
    return fail(std::format("the workspace id {} is not a plain name", quoted(id)));
  }
  return parts_.root / "workspaces" / fs::path(std::string(id));
}

async::Task<WorkspaceCopies::Slot> WorkspaceCopies::lock() {
  auto guard = co_await mutex_.lock();
  // The guard travels inside the Slot, so the mutex stays locked for as long as the caller keeps
  // it.
  co_return Slot(std::move(guard), &current_);
}

WorkspaceCopies::Slot WorkspaceCopies::lock_blocking() {
  return Slot(mutex_.lock_blocking(), &current_);
}

Result<server::RemoteContent> WorkspaceCopies::hosted_client(
    const std::optional<std::string>& id) const {
  server::RemoteContent client(parts_.hub);
  if (!id) return client;
  return client.in_workspace(*id);
}

async::Task<Result<void>> WorkspaceCopies::select(std::optional<std::string> id) {
  // Read before the work is handed over: a sign-in that ends while open_copy waits for the lock
  // then shows as a different number.
  const auto generation = parts_.session->generation();
  co_return co_await on_engine(parts_.runtime, open_copy(std::move(id), generation));
}

async::Task<Result<void>> WorkspaceCopies::open_copy(std::optional<std::string> id,
                                                     std::uint64_t generation) {
  auto slot = co_await lock();
  // Checked after the lock is held, since the session may have changed during the wait.
  if (generation != parts_.session->generation() || !parts_.session->current()) {
    co_return fail("sign in to open a workspace");
  }
  if (*slot && (*slot)->id == id) co_return Result<void>();

  // From here to the exchange below, each step works on local values, so a failure returns with
  // the previous copy still in the slot and its tasks running.
  const auto dir = CO_TRY(directory(id.value_or("")));
  CO_TRY(files::make_private_folder(dir));
  const auto bucket_path = path_text(dir / kBucketFile);
  auto client = CO_TRY(hosted_client(id));
  auto router = CO_TRY(co_await server::api::device_router(
      bucket_path, std::string(kBucketKey), engine_config(parts_.token), parts_.hub,
      std::make_shared<server::RemoteContent>(client), no_provider_writes()));
  bool ready = false;
  {
    // The braces close this connection before the new tasks start. A bucket with no recorded
    // progress counts as not ready, like one whose metadata is incomplete.
    auto bucket = CO_TRY(server::Bucket::open(bucket_path, kBucketKey));
    auto progress = CO_TRY(bucket.mirror_progress());
    ready = progress && progress->metadata_complete;
  }

  // The old follower shares the ready_ flag, so it has to end before the flag is set for the new
  // copy.
  if (auto old = std::exchange(*slot, std::nullopt)) co_await stop_tasks(std::move(old->tasks));
  ready_->store(ready);

  // The follower gets the receiving end and session_remotes the sending end; the channel starts
  // with no remote.
  auto [targets, target_receiver] = async::watch::channel<std::optional<Remote>>(std::nullopt);
  std::vector<async::JoinHandle<void>> tasks;
  tasks.push_back(async::spawn(
      follow_mirror(std::move(target_receiver), FollowedCopy{.bucket_path = bucket_path,
                                                             .hosted = client,
                                                             .hub = parts_.hub,
                                                             .session_end = session_end_,
                                                             .ready = ready_})));
  tasks.push_back(async::spawn(session_remotes(parts_.session, id, client, std::move(targets))));
  tasks.push_back(async::spawn(notifications::run(bucket_path, parts_.hub.arrivals())));

  parts_.routers.send(std::make_shared<const http::Router>(std::move(router)));

  // The slot is filled only after this write succeeds, so a copy that becomes current is also the
  // one last_used names at the next start.
  if (auto marked = files::write_atomic(parts_.root / kWorkspaceMarker, id.value_or("")); !marked) {
    // No copy is current then: none may go on following, nor answer the windows.
    co_await stop_tasks(std::move(tasks));
    ready_->store(false);
    parts_.routers.send(std::make_shared<const http::Router>());
    co_return fail(std::move(marked).error());
  }
  *slot = Current{
      .id = std::move(id), .bucket_path = bucket_path, .hosted = client, .tasks = std::move(tasks)};
  co_return Result<void>();
}

async::Task<Result<std::size_t>> WorkspaceCopies::send_queued() {
  // Held until the count is done, so no selection can swap the copy between sending and counting.
  auto slot = co_await lock();
  if (!*slot) co_return std::size_t{0};
  co_await send_what_is_queued((*slot)->hosted, (*slot)->bucket_path);
  // Opened after the sending, so the count covers what is left. A failed replay is only logged,
  // and its messages show up here.
  auto bucket = CO_TRY(server::Bucket::open((*slot)->bucket_path, kBucketKey));
  const auto queued = CO_TRY(bucket.actions());
  // Only messages to send are counted, not other kinds of change: a queue of five actions with two
  // sends gives 2.
  co_return static_cast<std::size_t>(std::ranges::count_if(queued, [](const auto& action) {
    return std::holds_alternative<server::action::intent::Send>(action.intent.value);
  }));
}

async::Task<Result<void>> WorkspaceCopies::forget(Slot& current) {
  // The slot is emptied at once, but the old copy lives on in this frame because its client and
  // bucket path are still needed below.
  auto old = std::exchange(*current, std::nullopt);
  if (old) co_await stop_tasks(std::move(old->tasks));
  // Cleared after the tasks have ended, so the follower that shares the flag cannot set it again.
  ready_->store(false);
  parts_.routers.send(std::make_shared<const http::Router>());
  if (!old) co_return remove_local_mail(parts_.root);
  // A change made just before (a send put down by a sign-out, say) goes out now rather than
  // with the files; a replay that a gesture started ends first, and none starts after. A hosted
  // service that does not answer holds neither up for longer than the limit.
  co_await send_what_is_queued(old->hosted, old->bucket_path);
  // Comes after the last sending, which goes out through this same client.
  old->hosted.sign_out();
  // The guard stays in this variable until the function returns, so the replay lock is still held
  // while the files are removed.
  auto replaying = co_await async::timeout(kReplayLimit, old->hosted.replay_lock().lock());
  if (!replaying) {
    log::warn("forget local mail", "a replay still runs", {{"why", replaying.error().full()}});
  }
  co_return remove_local_mail(parts_.root);
}

Result<void> WorkspaceCopies::remove_local_mail(const fs::path& root) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling one is still found and removed. A status
  // that cannot be read is not not_found either, and goes on to remove_tree, which reports its own
  // error.
  if (fs::symlink_status(root / "workspaces", error).type() != fs::file_type::not_found) {
    TRY(remove_tree(root / "workspaces"));
  }
  // The copy without a workspace id lives in the data root itself; its mail goes too, and the
  // messages it had not yet sent or saved.
  TRY(remove_tree(root / kUnsentFolder));
  // The first failure ends the loop. The workspace marker comes last, so it stays when an earlier
  // removal fails, and a second run passes over what is already gone.
  for (std::string_view name :
       {"zarno.db", "zarno.db-wal", "zarno.db-shm", "start-space", "workspace"}) {
    TRY(context(server::remove_if_present(root / name), "forget the local mail"));
  }
  return {};
}

void WorkspaceCopies::retain_thread(std::uint64_t generation, std::optional<std::string> workspace,
                                    server::api::ThreadResponse thread) {
  auto task = parts_.runtime.spawn(retain(generation, std::move(workspace), std::move(thread)));
  if (task) task->detach();
}

async::Task<void> WorkspaceCopies::retain(std::uint64_t generation,
                                          std::optional<std::string> workspace,
                                          server::api::ThreadResponse thread) {
  auto slot = co_await lock();
  // A reply for workspace "a" that gets the lock after "b" became current is dropped, as is one
  // that comes after forget emptied the slot, which would otherwise put mail back on disk.
  if (generation != parts_.session->generation() || !*slot || (*slot)->id != workspace) co_return;
  std::vector<server::RetainedBody> bodies;
  for (auto& message : thread.messages) {
    // Skipped so that a body the reply did not carry is not stored as an empty one.
    if (!message.body_available) continue;
    bodies.push_back({.message_id = std::move(message.message_id),
                      .body_text = std::move(message.body_text),
                      .body_html = std::move(message.body_html),
                      .blocked_images = message.blocked_images});
  }
  // TRY returns from the function around it with an error, which this coroutine has no way to pass
  // on. The lambda, called on the spot, collects the errors into one result to log.
  auto stored = [&]() -> Result<void> {
    const auto dir = TRY(directory(workspace.value_or("")));
    auto bucket = TRY(server::Bucket::open(path_text(dir / kBucketFile), kBucketKey));
    return bucket.retain_bodies(bodies);
  }();
  if (!stored) log::error("retain thread bodies", stored.error().full());
}

std::optional<CachedOpening> WorkspaceCopies::cached_opening() const {
  if (parts_.session->signed_out()) return std::nullopt;
  auto id = last_used();
  if (!id) return std::nullopt;
  auto dir = directory(*id);
  if (!dir) return std::nullopt;
  const auto path = (*dir / kBucketFile).native();
  // The path is used as the file system has it; one that is not UTF-8 gives no opening, where
  // path_text would replace bytes.
  if (!utf8::valid(path)) return std::nullopt;
  auto bucket = server::Bucket::open_replica_reader(path, kBucketKey);
  if (!bucket) return std::nullopt;
  auto progress = bucket->mirror_progress();
  // Covers a failed read, no recorded progress and incomplete metadata: the same condition by
  // which open_copy decides on ready.
  if (!progress || !*progress || !(*progress)->metadata_complete) return std::nullopt;
  // Without the file the space is "main", the same default that remember_start_space writes.
  auto space = files::read(*dir / kStartSpace).value_or("main");
  return CachedOpening{
      .workspace = std::move(*id), .bucket = std::move(*bucket), .start_space = std::move(space)};
}

std::optional<std::string> WorkspaceCopies::last_used() const {
  auto marker = files::read(parts_.root / kWorkspaceMarker);
  if (!marker) return std::nullopt;
  return *std::move(marker);
}

void WorkspaceCopies::clear_opening() const {
  if (auto removed = server::remove_if_present(parts_.root / kWorkspaceMarker); !removed) {
    log::error("forget previous workspace", removed.error().full());
  }
}

void WorkspaceCopies::remember_membership(const server::MemberOf& membership) const {
  auto written = [&]() -> Result<void> {
    const auto file = TRY(directory(membership.id)) / kMembership;
    const auto text = json::write(membership);
    // An unchanged membership is not written again; a file that is missing or unreadable counts as
    // changed.
    if (auto kept = files::read(file); kept && *kept == text) return {};
    return files::write_atomic(file, text);
  }();
  if (!written) log::error("save workspace membership", written.error().full());
}

std::optional<server::MemberOf> WorkspaceCopies::kept_membership(std::string_view id) const {
  if (id.empty()) return std::nullopt;
  auto dir = directory(id);
  if (!dir) return std::nullopt;
  auto text = files::read(*dir / kMembership);
  if (!text) return std::nullopt;
  // Text that no longer parses is treated like a missing file.
  auto membership = json::read<server::MemberOf>(*text);
  // A file that names another workspace than its own directory is not this copy's.
  if (!membership || membership->id != id) return std::nullopt;
  return *std::move(membership);
}

void WorkspaceCopies::remember_start_space(std::string_view id,
                                           std::optional<std::string_view> space) const {
  // Asked for at every refresh of the workflow: the file is replaced, and flushed, only when
  // the space has changed.
  auto written = [&]() -> Result<void> {
    const auto file = TRY(directory(id)) / kStartSpace;
    // No space is stored as "main": going from "work" to none rewrites the file, and a second none
    // leaves it alone.
    const auto text = space.value_or("main");
    if (auto kept = files::read(file); kept && *kept == text) return {};
    return files::write_atomic(file, text);
  }();
  if (!written) log::error("save start space", written.error().full());
}

}  // namespace zarno::engine
