#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/src/error.hpp"

namespace platform {

// What happened to a path in a watched folder.
enum class Change {
  created,
  removed,
  content,   // its bytes were written
  metadata,  // its mode, owner, times or links changed
  renamed,   // it was moved away or moved here; a rename gives one event for each name
};

struct WatchEvent {
  Change change;
  // The path of the entry within the watched folder, or the folder itself when the folder
  // was removed or moved.
  std::filesystem::path path;
};

// Watches folders for changes made by this or any other process, on a thread of its own. The
// handler is called on that thread, one event at a time, in the order the system reports them;
// after each read the thread rests 10 ms, so an event may reach it that much later, and repeats
// of one event that came meanwhile reach it as one; an error (events were lost because they came
// faster than they were read) is handed to it too, and watching goes on. An exception that escapes
// the handler is logged, and watching goes on too. The watcher owns its thread: destroying it stops
// the thread and waits for the handler's current call to end, after which the handler is never
// called again. The handler must therefore not destroy its own watcher. A watcher that was moved
// from may only be destroyed or assigned to.
class Watcher {
 public:
  using Handler = std::function<void(Result<WatchEvent>)>;

  static Result<Watcher> start(Handler handler);

  Watcher(Watcher&&) noexcept;
  Watcher& operator=(Watcher&&) noexcept;
  ~Watcher();

  // Adds a folder, not its subfolders. Any thread may call it.
  Result<void> watch(const std::filesystem::path& folder);

 private:
  struct State;
  explicit Watcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
