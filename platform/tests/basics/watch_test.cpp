/*
 * Runs real watchers on temporary folders and waits for the events that file operations cause. The
 * handler is called on another thread than the test's, so Events gathers what arrives under a
 * mutex and wakes the waiting test. In each test Events is declared before the watcher, so the
 * watcher is destroyed first and its handler cannot reach an Events that is gone.
 */
#include "platform/src/watch.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The events a watcher hands over, for a test to wait on.
class Events {
 public:
  Watcher::Handler handler() {
    // The handler holds a pointer to this object, which must therefore outlive the watcher. Errors
    // are kept out of seen_ but still count as calls.
    return [this](Result<WatchEvent> event) {
      std::lock_guard lock(mutex_);
      if (event) {
        seen_.push_back(*event);
      } else {
        ++errors_;
      }
      ++calls_;
      changed_.notify_all();
    };
  }

  // Waits, for a few seconds at most, until an event of that change to that path arrives.
  bool wait_for(Change change, const fs::path& path) {
    std::unique_lock lock(mutex_);
    // The search covers everything seen so far, so an event that came before the wait is found,
    // and extra events or another order do no harm.
    return changed_.wait_for(lock, 5s, [&] {
      return std::ranges::any_of(seen_, [&](const WatchEvent& event) {
        return event.change == change && event.path == path;
      });
    });
  }

  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WatchEvent> seen_;
  int errors_ = 0;
  int calls_ = 0;
};

// Creates and writes a file from a child process, as another program sharing the folder would.
void write_from_another_process(const fs::path& path) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child makes only system calls and leaves with _exit. Locks held by other threads at the
  // fork stay locked in the child, and a normal exit would run the parent's cleanup a second time.
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write(fd, "x", 1) == 1 && ::close(fd) == 0;
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  // Once the child has ended, the file is complete, and exit status 0 says that opening, writing
  // and closing worked.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Watcher, SeesChangesMadeByAnotherProcess) {
  TempDir folder;
  Events events;
  Watcher watcher = must(Watcher::start(events.handler()));
  must(watcher.watch(folder.path()));

  const fs::path database = folder / "zarno.db-wal";
  write_from_another_process(database);
  EXPECT_TRUE(events.wait_for(Change::created, database));
  EXPECT_TRUE(events.wait_for(Change::content, database));

  fs::permissions(database, fs::perms::owner_read);
  EXPECT_TRUE(events.wait_for(Change::metadata, database));
  fs::rename(database, folder / "moved");
  // A rename is reported for both the old and the new path.
  EXPECT_TRUE(events.wait_for(Change::renamed, database));
  EXPECT_TRUE(events.wait_for(Change::renamed, folder / "moved"));
  fs::remove(folder / "moved");
  EXPECT_TRUE(events.wait_for(Change::removed, folder / "moved"));
}

TEST(Watcher, KeepsWatchingAfterAMoveAndStopsWhenDestroyed) {
  TempDir folder;
  Events events;
  std::optional<Watcher> kept;
  {
    // The watcher is moved out and the emptied object destroyed at the end of the block. That must
    // not stop the watching, which now belongs to kept.
    Watcher first = must(Watcher::start(events.handler()));
    must(first.watch(folder.path()));
    kept.emplace(std::move(first));
  }
  std::ofstream(folder / "a") << "a";
  EXPECT_TRUE(events.wait_for(Change::created, folder / "a"));

  kept.reset();
  // The count is read after the destructor has returned, so a handler call still running or queued
  // at that point would make the final comparison fail.
  const int calls = events.calls();
  std::ofstream(folder / "b") << "b";
  fs::remove(folder / "a");
  // Nothing may arrive once the watcher is gone; a late call would show within this time.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events.calls(), calls);
}

TEST(Watcher, AHandlerThatThrowsDoesNotEndTheWatching) {
  TempDir folder;
  Events events;
  auto record = events.handler();
  Watcher watcher = must(Watcher::start([&](Result<WatchEvent> event) {
    // This is asked before recording, because record raises the count. The handler throws just
    // once, after the event is stored, and the file "b" must still be reported.
    const bool first = events.calls() == 0;
    record(std::move(event));
    if (first) throw std::runtime_error("handler bug");
  }));
  must(watcher.watch(folder.path()));
  std::ofstream(folder / "a") << "a";
  EXPECT_TRUE(events.wait_for(Change::created, folder / "a"));
  std::ofstream(folder / "b") << "b";
  EXPECT_TRUE(events.wait_for(Change::created, folder / "b"));
}

TEST(Watcher, WatchingAMissingFolderFails) {
  TempDir folder;
  Events events;
  Watcher watcher = must(Watcher::start(events.handler()));
  const Error error = must_fail(watcher.watch(folder / "absent"));
  // The system's error code must survive in the error, next to a text that names the operation.
  EXPECT_TRUE(error.is(std::errc::no_such_file_or_directory)) << error.full();
  EXPECT_TRUE(error.text().starts_with("watch ")) << error.full();
  must_fail(watcher.watch(folder / "absent.txt"));
}

}  // namespace
}  // namespace platform
