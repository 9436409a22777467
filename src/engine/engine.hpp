#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/src/async/watch.hpp"
#include "platform/src/error.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/data_folder.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/local_router.hpp"
#include "src/engine/runtime_handle.hpp"

namespace platform::http {
class Server;
}

// The mail engine: the embedded mail server running on a thread of its own inside the desktop
// process, with the device's sign-in kept renewed and the local copy torn down when the sign-in
// ends.
namespace zarno::engine {

// The engine's handle for the rest of the process: its runtime, the local bearer token, the
// router of the current copy, the device sign-in, the workspace copies and the loopback server's
// address once it runs. Published once by `start` and never replaced; only the loopback slot
// changes, under its mutex.
struct Local {
  RuntimeHandle runtime;
  std::string token;
  RouterReceiver routers;
  std::shared_ptr<server::DeviceSession> session;
  std::shared_ptr<WorkspaceCopies> copies;
  server::SyncControl hub;

  // The loopback server and its base address, empty until it has started.
  struct Loopback {
    std::string base_url;
    std::shared_ptr<http::Server> server;
  };
  struct LoopbackSlot {
    std::mutex mutex;
    std::optional<Loopback> running;  // Guarded by mutex.
  };
  std::shared_ptr<LoopbackSlot> loopback = std::make_shared<LoopbackSlot>();
  // Set when this launch has handed its arguments to the instance that runs and is leaving: the
  // data is that instance's, and this one's stop leaves the copy's log alone.
  std::shared_ptr<std::atomic<bool>> handed_over = std::make_shared<std::atomic<bool>>(false);

  LocalRouter router() const { return LocalRouter(runtime, token, routers); }
};

// The published local handle; null when the engine was never started.
std::shared_ptr<Local> local();

// The application's data directory, "com.bostrel.zarno" under the user's data root, created
// when missing.
Result<std::filesystem::path> data_root();

// The running engine, owned by the main routine. `stop` ends it; dropping it stops it too.
class Engine {
 public:
  // Builds an engine on the data root without publishing it: it holds the root, then builds
  // its token, sign-in store, runtime, device router and workspace copies, then its thread. On a
  // signed-out device it first removes any local mail that an earlier sign-out failed to forget
  // (a failure is printed, and the start goes on). Fails with the first step's error, and then
  // nothing keeps running; a root that another engine or process holds fails at once with
  // `server::DataFolderError::in_use`.
  static Result<Engine> launch(const std::filesystem::path& root);

  Engine(Engine&& other) noexcept
      : folder_(std::move(other.folder_)),
        local_(std::move(other.local_)),
        stop_(std::exchange(other.stop_, std::nullopt)),
        thread_(std::move(other.thread_)) {}
  Engine& operator=(Engine&&) = delete;
  ~Engine();

  // Tells the engine thread to stop and waits for it: its runtime shuts down, the loopback
  // server closes and the current copy's write-ahead log is checkpointed, unless this launch
  // handed over to the instance that runs. Then the data root is let go.
  void stop();

  const std::shared_ptr<Local>& handle() const { return local_; }

 private:
  Engine(server::DataFolderLock folder, std::shared_ptr<Local> local,
         async::watch::Sender<bool> stop, std::thread thread)
      : folder_(std::move(folder)),
        local_(std::move(local)),
        stop_(std::move(stop)),
        thread_(std::move(thread)) {}

  server::DataFolderLock folder_;
  std::shared_ptr<Local> local_;
  std::optional<async::watch::Sender<bool>> stop_;
  std::thread thread_;
};

// Starts the engine and publishes its handle. A second start in one process fails with "the
// mail engine is already running". Called once by the main routine, before the framework runs.
Result<Engine> start(const std::filesystem::path& root);

// The local bearer token kept in "local-token" in the data root: the file's whole text when it
// is not empty (its mode set to 0600), else 32 fresh random bytes as 64 lower-case hexadecimal
// characters, written with mode 0600.
Result<std::string> local_token(const std::filesystem::path& root);

}  // namespace zarno::engine
