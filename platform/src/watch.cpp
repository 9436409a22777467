#include "platform/src/watch.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/src/descriptor.hpp"
#include "platform/src/log.hpp"

namespace platform {
namespace {

// How long the thread rests after each read before it waits for events again. While it rests no
// write wakes it, and the system merges a repeat of the last event it holds into that one, so a
// burst of writes to a file (a commit writes its log page by page) costs the writer one event,
// where each write would otherwise wake this thread.
constexpr int kRestMilliseconds = 10;

constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MODIFY |
                                         IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;

std::optional<Change> change_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return Change::created;
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return Change::removed;
  if (mask & IN_MODIFY) return Change::content;
  if (mask & IN_ATTRIB) return Change::metadata;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) return Change::renamed;
  return std::nullopt;
}

}  // namespace

struct Watcher::State {
  State(int inotify, int stop, Handler handler)
      : inotify(inotify), stop(stop), handler(std::move(handler)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();

  void run();
  void dispatch(std::span<const char> events);
  void deliver(Result<WatchEvent> event);
  std::optional<std::filesystem::path> folder_of(int watch);

  Descriptor inotify;
  Descriptor stop;  // an eventfd; readable once the owner wants the thread to end
  Handler handler;
  std::mutex mutex;
  std::unordered_map<int, std::filesystem::path> folders;  // guarded by mutex
  std::thread thread;
};

void Watcher::State::run() {
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    std::array<pollfd, 2> sources = {pollfd{inotify.get(), POLLIN, 0},
                                     pollfd{stop.get(), POLLIN, 0}};
    if (::poll(sources.data(), sources.size(), -1) < 0) {
      if (errno == EINTR) continue;
      deliver(fail(os_error(errno).context("wait for file events")));
      return;
    }
    if (sources[1].revents != 0) return;
    const ssize_t got = ::read(inotify.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      deliver(fail(os_error(errno).context("read file events")));
      return;
    }
    dispatch(std::span(buffer).first(static_cast<std::size_t>(got)));
    pollfd stopping{stop.get(), POLLIN, 0};
    if (::poll(&stopping, 1, kRestMilliseconds) > 0) return;
  }
}

void Watcher::State::dispatch(std::span<const char> events) {
  while (events.size() >= sizeof(inotify_event)) {
    inotify_event event;
    std::memcpy(&event, events.data(), sizeof event);
    const std::size_t size = sizeof event + event.len;
    const std::string_view name(events.data() + sizeof event, event.len);
    events = events.subspan(std::min(size, events.size()));

    if (event.mask & IN_Q_OVERFLOW) {
      deliver(fail("file events were lost: they came faster than they were read"));
      continue;
    }
    if (event.mask & IN_IGNORED) {
      std::lock_guard lock(mutex);
      folders.erase(event.wd);
      continue;
    }
    const auto change = change_of(event.mask);
    const auto folder = folder_of(event.wd);
    if (!change || !folder) continue;
    // The kernel pads the name with NULs.
    const std::string_view file = name.substr(0, name.find('\0'));
    deliver(WatchEvent{*change, file.empty() ? *folder : *folder / file});
  }
}

// An exception that escapes the handler is a bug of the handler; on this thread it would end the
// process, so it is logged and watching goes on.
void Watcher::State::deliver(Result<WatchEvent> event) {
  try {
    handler(std::move(event));
  } catch (...) {
    log::error("watch", "the file event handler failed",
               {{"error", exception_text(std::current_exception())}});
  }
}

std::optional<std::filesystem::path> Watcher::State::folder_of(int watch) {
  std::lock_guard lock(mutex);
  const auto found = folders.find(watch);
  if (found == folders.end()) return std::nullopt;
  return found->second;
}

Result<Watcher> Watcher::start(Handler handler) {
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return fail(os_error(errno).context("start watching files"));
  const int stop = ::eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    const int number = errno;
    ::close(inotify);
    return fail(os_error(number).context("start watching files"));
  }
  auto state = std::make_unique<State>(inotify, stop, std::move(handler));
  state->thread = std::thread([raw = state.get()] { raw->run(); });
  return Watcher(std::move(state));
}

Watcher::Watcher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Watcher::Watcher(Watcher&&) noexcept = default;
Watcher& Watcher::operator=(Watcher&&) noexcept = default;

Watcher::~Watcher() = default;

Watcher::State::~State() {
  if (!thread.joinable()) return;
  const std::uint64_t one = 1;
  while (::write(stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread.join();
}

Result<void> Watcher::watch(const std::filesystem::path& folder) {
  // Held across the call so that the thread cannot see an event of the new watch before the
  // watch is known.
  std::lock_guard lock(state_->mutex);
  const int watch = ::inotify_add_watch(state_->inotify.get(), folder.c_str(),
                                        kWatchedEvents | IN_ONLYDIR | IN_EXCL_UNLINK);
  if (watch < 0) return fail(os_error(errno).context("watch " + quoted(folder.string())));
  state_->folders[watch] = folder;
  return {};
}

}  // namespace platform
