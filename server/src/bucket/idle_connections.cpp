#include "server/src/bucket/idle_connections.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/crypto.hpp"
#include "server/src/bucket/log_point.hpp"

namespace zarno::server::bucket {
namespace {

// Enough for the requests that overlap on one file: as many as a runtime's blocking pool runs at
// once, since a service's writers each hold a connection while they wait for the write lock, and
// one opened afresh parses the schema and maps the file, a seventh of a small write. A file keeps
// only as many as once overlapped on it. Each connection may hold a page cache of a few megabytes,
// so the files are few.
constexpr std::size_t kKeptPerFile = 32;
constexpr std::size_t kFilesKept = 8;
// How soon a checkpoint that a reader's snapshot kept from finishing is tried again, at first and
// at the longest.
constexpr auto kFirstRetry = std::chrono::milliseconds(100);
constexpr auto kLongestRetry = std::chrono::seconds(5);
// The frames of a log past which it is copied into its file, the library's own point: copying
// after every commit would sync the file for every small write.
constexpr std::int64_t kFramesToCopy = 1000;

struct Idle {
  FileIdentity identity;
  sqlite::Connection db;
};

// Whether `kept` was opened by this process on a file that has since been replaced by `now`. A
// connection that another process kept (one inherited across a fork) is never touched: it is
// not this process's to use or to close.
bool replaced(const FileIdentity& kept, const FileIdentity& now) {
  return kept.process == now.process && kept.key_digest == now.key_digest &&
         (kept.device != now.device || kept.inode != now.inode);
}

// Whether `kept` was opened by this process on the file that is at its path now, whatever its key.
bool same_file(const FileIdentity& kept, const FileIdentity& now) {
  return kept.process == now.process && kept.device == now.device && kept.inode == now.inode;
}

// The file at `path` now, as this process sees it, without a key; none when it cannot be read.
std::optional<FileIdentity> file_at(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{
      .device = status.st_dev, .inode = status.st_ino, .process = static_cast<long>(::getpid())};
}

// Whether the log of the file at `path` has passed the point after which it is copied into the
// file, or cannot be told. Every bucket connection cuts the log back to that point's length when
// it starts the log again after a checkpoint (see log_size_limit), so the log's file is longer
// only while more than that many frames were written since. Only the size is read: opening one of
// the library's files and closing it again would drop the locks that the library holds on it.
bool log_past_point(const std::string& path) {
  struct stat status{};
  if (::stat((path + "-wal").c_str(), &status) != 0) return true;
  return status.st_size > log_size_limit();
}

// The kept connections by path, and the thread that checkpoints their logs. Closing a connection
// checkpoints its log, so connections that go are closed outside the lock.
//
// A commit only notes that its file's log has grown; once the log is past a thousand frames, the
// thread takes an idle connection of that file, checkpoints passively and keeps the
// connection again, so that neither the commit nor a later open waits for the copy and its syncs.
// It never opens a connection, so it can neither make a deleted file again nor hold a removed
// folder's files open for longer than the kept connections already do, and it uses a connection
// only while the file at the path is still the one it was opened on. A checkpoint that a reader's
// snapshot keeps from finishing is tried again later. The thread belongs to the process that
// started it: a child forked from it has none.
class Keeper {
 public:
  std::optional<sqlite::Connection> take(const std::string& path, const FileIdentity& identity) {
    std::vector<Idle> stale;
    std::optional<sqlite::Connection> found;
    {
      std::scoped_lock lock(mutex_);
      auto entry = kept_.find(path);
      if (entry == kept_.end()) return std::nullopt;
      auto& idle = entry->second;
      // The connection kept last is handed out first: the library keeps a connection's page
      // cache and mapping from one transaction to the next only while no other connection has
      // changed the file, so the one that made or saw the latest change reads on without
      // mapping the file again and reading its pages afresh.
      for (auto it = idle.end(); it != idle.begin();) {
        --it;
        if (!found && it->identity == identity) {
          found = std::move(it->db);
          it = idle.erase(it);
        } else if (replaced(it->identity, identity)) {
          stale.push_back(std::move(*it));
          it = idle.erase(it);
        }
      }
      if (idle.empty()) kept_.erase(entry);
    }
    return found;
  }

  // `from_checkpoint` for the thread's own connection, which is due again only at its retry.
  void keep(const std::string& path, FileIdentity identity, sqlite::Connection db,
            bool from_checkpoint = false) {
    std::optional<Idle> refused;
    {
      std::scoped_lock lock(mutex_);
      auto& idle = kept_[path];
      if (idle.size() >= kKeptPerFile || kept_.size() > kFilesKept) {
        refused.emplace(Idle{std::move(identity), std::move(db)});
        if (idle.empty()) kept_.erase(path);
      } else if (from_checkpoint) {
        // A checkpoint changes nothing that a reader sees, so its connection has seen no more
        // than when it was taken, the least recent of the file's.
        idle.insert(idle.begin(), Idle{std::move(identity), std::move(db)});
      } else {
        idle.push_back(Idle{std::move(identity), std::move(db)});
        // A log waiting for a connection to be checkpointed with has one now.
        if (!from_checkpoint && grown_.contains(path)) wake();
      }
    }
  }

  void note_grown(const std::string& path) {
    // Most commits leave the log short of the point; they are not worth waking the thread for.
    if (!log_past_point(path)) return;
    std::scoped_lock lock(mutex_);
    const auto process = static_cast<long>(::getpid());
    if (stopping_) return;
    if (!worker_.joinable()) {
      worker_process_ = process;
      worker_ = std::thread([this] { work(); });
    } else if (worker_process_ != process) {
      return;
    }
    grown_.insert(path);
    retry_ = kFirstRetry;
    wake();
  }

  void settle() {
    std::unique_lock lock(mutex_);
    if (worker_process_ != static_cast<long>(::getpid())) return;
    settled_.wait(lock, [&] { return stopping_ || (!ready_ && !working_); });
  }

  std::unique_lock<std::mutex> hold_checkpoints() { return std::unique_lock(checkpointing_); }

  Keeper() = default;
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  // At exit the thread finishes the checkpoint it runs, if any, and ends; then the connections of
  // this process close, checkpointing as a last close does. Those a child inherited from its
  // parent across a fork are let go unclosed: closing them here could end the log that the
  // parent still writes. So is the parent's thread, which does not run in the child.
  ~Keeper() {
    const auto process = static_cast<long>(::getpid());
    std::thread worker;
    {
      std::scoped_lock lock(mutex_);
      stopping_ = true;
      worker = std::move(worker_);
    }
    if (worker.joinable()) {
      if (worker_process_ == process) {
        wake_.notify_all();
        worker.join();
      } else {
        [[maybe_unused]] auto* inherited =
            std::make_unique<std::thread>(std::move(worker)).release();
      }
    }
    for (auto& [path, idle] : kept_) {
      for (auto& entry : idle) {
        if (entry.identity.process == process) continue;
        [[maybe_unused]] auto* inherited =
            std::make_unique<sqlite::Connection>(std::move(entry.db)).release();
      }
    }
  }

 private:
  // Called with the lock held.
  void wake() {
    ready_ = true;
    wake_.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!ready_) {
        working_ = false;
        settled_.notify_all();
        if (grown_.empty()) {
          wake_.wait(lock, [&] { return stopping_ || ready_; });
        } else if (!wake_.wait_for(lock, retry_, [&] { return stopping_ || ready_; })) {
          retry_ = std::min(retry_ * 2,
                            std::chrono::duration_cast<std::chrono::milliseconds>(kLongestRetry));
        }
        if (stopping_) break;
      }
      ready_ = false;
      working_ = true;
      const std::vector<std::string> paths(grown_.begin(), grown_.end());
      lock.unlock();
      for (const auto& path : paths) checkpoint(path);
      lock.lock();
    }
    working_ = false;
    settled_.notify_all();
  }

  // One passive checkpoint of the log of `path` on one of its idle connections, if the file is
  // still there and one of them was opened on it. Runs without the lock.
  void checkpoint(const std::string& path) {
    const auto now = file_at(path);
    const bool due = now && log_past_point(path);
    std::optional<Idle> taken;
    {
      std::scoped_lock lock(mutex_);
      if (!due) {
        grown_.erase(path);
        return;
      }
      auto entry = kept_.find(path);
      if (entry == kept_.end()) return;
      auto& idle = entry->second;
      auto found = std::ranges::find_if(
          idle, [&](const Idle& kept) { return same_file(kept.identity, *now); });
      if (found == idle.end()) return;
      taken.emplace(std::move(*found));
      idle.erase(found);
      if (idle.empty()) kept_.erase(entry);
      grown_.erase(path);
    }
    bool finished = true;
    {
      std::scoped_lock running(checkpointing_);
      // The file may have been replaced since it was looked at; the connection is used only while
      // it is still the one at the path.
      auto current = file_at(path);
      if (current && same_file(taken->identity, *current)) {
        auto done = taken->db.one<std::int64_t, std::int64_t, std::int64_t>(
            "PRAGMA wal_checkpoint(PASSIVE)");
        // Busy, or frames left that a reader's snapshot still needs.
        finished = done && std::get<0>(*done) == 0 && std::get<1>(*done) == std::get<2>(*done);
      }
    }
    if (!finished) {
      std::scoped_lock lock(mutex_);
      grown_.insert(path);
    }
    keep(path, std::move(taken->identity), std::move(taken->db), true);
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> kept_;
  // The files whose log a commit has grown since their last finished checkpoint.
  std::set<std::string> grown_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::thread worker_;
  long worker_process_ = 0;
  bool ready_ = false;
  bool working_ = false;
  bool stopping_ = false;
  std::chrono::milliseconds retry_ = kFirstRetry;
  // Held for each background checkpoint, and by a truncating one that must not meet it.
  std::mutex checkpointing_;
};

Keeper& keeper() {
  static Keeper instance;
  return instance;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path, std::string_view key) {
  auto identity = file_at(path);
  if (identity) identity->key_digest = crypto::sha256(key);
  return identity;
}

std::optional<sqlite::Connection> take_idle(const std::string& path, const FileIdentity& identity) {
  return keeper().take(path, identity);
}

void keep_idle(const std::string& path, FileIdentity identity, sqlite::Connection db) {
  keeper().keep(path, std::move(identity), std::move(db));
}

std::int64_t log_size_limit() {
  constexpr std::int64_t kLogHeader = 32;
  constexpr std::int64_t kFrameHeader = 24;
  constexpr std::int64_t kPageSize = 4096;
  return kLogHeader + kFramesToCopy * (kFrameHeader + kPageSize);
}

void checkpoint_later(const std::string& path) { keeper().note_grown(path); }

void settle_checkpoints() { keeper().settle(); }

std::unique_lock<std::mutex> hold_background_checkpoints() { return keeper().hold_checkpoints(); }

}  // namespace zarno::server::bucket
