/*
 * Builds the mail engine on a data root, runs it on its own thread and takes it down in a fixed
 * order. `start` publishes the handle that `Engine::launch` assembles, while the thread sits in
 * `run_engine` until a stop is sent or its main task ends. Meanwhile `end_sessions` wipes the
 * local copy when the sign-in ends. On the way out the loopback server stops first, then the
 * runtime goes, then the log is checkpointed, and `Engine::stop` lets go of the folder only after
 * joining the thread.
 */
#include "src/engine/engine.hpp"

#include <format>
#include <utility>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/security/isolation.hpp"
#include "ravu/core/security/persistence.hpp"
#include "server/src/api/device_router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/data_folder.hpp"
#include "src/engine/app.hpp"

namespace zarno::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNamespace = "com.bostrel.zarno";
constexpr std::string_view kTokenFile = "local-token";

std::mutex& published_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns the slot itself, not a copy, so hold `published_mutex` for as long as the reference is
// used.
std::shared_ptr<Local>& published() {
  static std::shared_ptr<Local> handle;
  return handle;
}

Result<std::string> new_token(const fs::path& path) {
  auto key = ravu::isolation::generate_key();
  if (!key) return fail("no entropy for the mail engine's token");
  auto token = hex::encode(*key);
  // The token is returned only once it is on disk, so the next start reads the same one.
  TRY(files::write_atomic(path, token, {.mode = 0600}));
  return token;
}

// Waits until the stop channel holds true or its sender is gone.
async::Task<void> stopped(async::watch::Receiver<bool> stop) {
  // Looks at the current value before waiting, so a stop sent before this task first ran is not
  // missed.
  while (!stop.get_and_mark_seen()) {
    if (!co_await stop.changed()) co_return;
  }
}

void print_failure(std::string_view target, const Result<void>& outcome) {
  if (!outcome) log::error(target, outcome.error().text());
}

// Tears the local copy down when the sign-in ends: when the hosted service says the account is
// gone, and when the device is signed out.
async::Task<void> end_sessions(std::shared_ptr<server::DeviceSession> session,
                               std::shared_ptr<WorkspaceCopies> copies) {
  auto changes = session->subscribe();
  for (;;) {
    auto woken = co_await async::first_of(copies->session_end()->notified(), changes.changed());
    // Index 0 is the notice that the account is gone. The mail is forgotten and the sign-in
    // cleared under one hold of the slot, and a failure of the first is printed without stopping
    // the second.
    if (woken.index() == 0) {
      auto slot = co_await copies->lock();
      print_failure("forget ended session", co_await copies->forget(slot));
      print_failure("forget ended session", session->set(std::nullopt));
      continue;
    }
    if (!std::get<1>(woken)) co_return;
    if (auto app = app::App::existing()) app->clear_ended_session();
    auto slot = co_await copies->lock();
    // Asked only once the lock is held, because a new sign-in may have arrived during the wait and
    // its mail must stay. A session that is absent without a sign-out does not cost the mail
    // either.
    if (!session->current() && session->signed_out()) {
      print_failure("forget ended session", co_await copies->forget(slot));
    }
  }
}

async::Task<void> main_task(async::watch::Receiver<bool> stop,
                            std::shared_ptr<server::DeviceSession> session,
                            std::shared_ptr<WorkspaceCopies> copies) {
  // Ends with whichever finishes first: the stop, the renewal or the session watch.
  co_await async::first_of(stopped(std::move(stop)),
                           async::first_of(session->keep_renewed(), end_sessions(session, copies)));
}

// Checkpoints the current copy's write-ahead log, once the runtime is gone.
void checkpoint(WorkspaceCopies& copies) {
  // Blocks instead of awaiting, since no runtime is left to resume a coroutine.
  auto slot = copies.lock_blocking();
  const auto id = *slot ? (*slot)->id.value_or("") : std::string();
  auto dir = copies.directory(id);
  if (!dir) return;
  const auto path = *dir / "zarno.db";
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return;
  // The lambda gives `TRY` a function to return from, so a failed open and a failed checkpoint
  // both end in the one log line below.
  auto done = [&]() -> Result<void> {
    auto bucket = TRY(server::Bucket::open(path_text(path), kBucketKey));
    return bucket.checkpoint(true);
  }();
  if (!done) log::error("mail engine", "WAL checkpoint failed", {{"error", done.error().full()}});
}

void run_engine(std::unique_ptr<async::Runtime> runtime, std::shared_ptr<Local> local,
                async::watch::Receiver<bool> stop) {
  // An exception leaving a thread's function would terminate the process. Caught here, it is
  // logged and the teardown below still runs.
  try {
    runtime->block_on(main_task(std::move(stop), local->session, local->copies));
  } catch (...) {
    log::error("mail engine", exception_text(std::current_exception()));
  }
  // The loopback server belongs to the runtime's sockets, so it goes before the runtime does; its
  // address stays in the slot.
  std::shared_ptr<http::Server> loopback;
  {
    // The server is moved out under the mutex and stopped after it is released, so readers of the
    // slot do not wait for the shutdown.
    std::lock_guard hold(local->loopback->mutex);
    if (local->loopback->running) loopback = std::move(local->loopback->running->server);
  }
  if (loopback) loopback->stop();
  loopback.reset();
  // Others may hold `Local` longer than this thread runs, so its handle is closed before the
  // runtime it was made from is destroyed.
  local->runtime.close();
  runtime.reset();
  // A checkpoint that truncates the log under the running instance's feet fails its writes.
  if (!local->handed_over->load()) checkpoint(*local->copies);
}

}  // namespace

std::shared_ptr<Local> local() {
  std::lock_guard hold(published_mutex());
  return published();
}

Result<fs::path> data_root() {
  ravu::persistence::PersistenceManager manager{.namespace_path = std::string(kNamespace)};
  return manager.ensure_namespace_root(ravu::persistence::PersistenceRoot::data);
}

Result<std::string> local_token(const fs::path& root) {
  const auto path = root / kTokenFile;
  // A file that cannot be read counts as an empty one and gets a new token. A token that is there
  // but whose mode cannot be set fails the call instead of being replaced.
  if (auto text = files::read(path); text && !text->empty()) {
    TRY(files::keep_private(path));
    return *std::move(text);
  }
  return new_token(path);
}

Result<Engine> Engine::launch(const fs::path& root) {
  TRY(server::protect_data_folder(root));
  // Taken before the token, the session and the databases are touched, so two engines never work
  // on one root. An early return from a later step releases it through its destructor.
  auto folder = TRY(server::DataFolderLock::take(root));
  auto token = TRY(local_token(root));
  auto session = TRY(server::DeviceSession::open(root / server::DeviceSession::kFileName));
  // A sign-out whose forgetting failed left mail behind; it goes before any copy opens.
  if (!session->current() && session->signed_out()) {
    print_failure("forget ended session", WorkspaceCopies::remove_local_mail(root));
  }
  const auto bucket_path = path_text(root / "zarno.db");
  // `hardware_concurrency` may return 0 when the count is unknown; that becomes 1 worker, while 8
  // stays 8.
  const auto workers = std::max(1u, std::thread::hardware_concurrency());
  auto runtime = std::make_unique<async::Runtime>(
      async::Runtime::Options{.name = "mail-engine", .threads = workers});
  // Made while the runtime is still at hand. Moving the `unique_ptr` into the thread later leaves
  // the runtime object at its address.
  RuntimeHandle handle(*runtime);
  auto hub = server::SyncControl::device();
  auto client = std::make_shared<server::RemoteContent>(hub);
  // Runs on the calling thread, so a router that cannot be built fails the launch before the
  // engine thread exists.
  auto router = TRY(runtime->block_on(
      server::api::device_router(bucket_path, std::string(kBucketKey), engine_config(token), hub,
                                 client, no_provider_writes())));
  // The device router is the channel's first value. The sender goes to the workspace copies and
  // the receiver to `Local`, whose `router()` hands it on.
  auto [routers, router_receiver] =
      async::watch::channel<RouterSlot>(std::make_shared<const http::Router>(std::move(router)));
  auto copies =
      std::make_shared<WorkspaceCopies>(WorkspaceCopies::Parts{.runtime = handle,
                                                               .root = root,
                                                               .token = token,
                                                               .session = session,
                                                               .hub = hub,
                                                               .routers = std::move(routers)});
  auto local = std::make_shared<Local>(Local{.runtime = handle,
                                             .token = token,
                                             .routers = std::move(router_receiver),
                                             .session = session,
                                             .copies = copies,
                                             .hub = hub});
  auto [stop, stop_receiver] = async::watch::channel<bool>(false);
  // Started last, so no step that can return an error comes after it with a thread left to join.
  // The thread and the `Engine` share `local`.
  std::thread thread(run_engine, std::move(runtime), local, std::move(stop_receiver));
  return Engine(std::move(folder), std::move(local), std::move(stop), std::move(thread));
}

Engine::~Engine() { stop(); }

void Engine::stop() {
  // Emptying `stop_` lets the destructor call this again after an explicit stop: nothing is sent
  // twice, and a joined thread is no longer joinable.
  if (stop_) {
    stop_->send(true);
    stop_.reset();
  }
  if (thread_.joinable()) thread_.join();
  // Only after the join, so the checkpoint has finished before another process can take the root.
  folder_.release();
}

Result<Engine> start(const fs::path& root) {
  // Held through the whole launch, so two starts cannot both find the slot empty; `local()` waits
  // meanwhile. A failed launch leaves the slot empty and may be tried again, but a stopped engine
  // stays published, so a start after a stop fails.
  std::lock_guard hold(published_mutex());
  if (published()) return fail("the mail engine is already running");
  auto engine = TRY(Engine::launch(root));
  published() = engine.handle();
  return engine;
}

}  // namespace zarno::engine
