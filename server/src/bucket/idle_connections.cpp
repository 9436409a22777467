#include "server/src/bucket/idle_connections.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/crypto.hpp"

namespace zarno::server::bucket {
namespace {

// Enough for the requests that overlap on one file; each connection may hold a page cache of a
// few megabytes, so the files are few too.
constexpr std::size_t kKeptPerFile = 4;
constexpr std::size_t kFilesKept = 8;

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

// The kept connections by path. Closing a connection checkpoints its log, so connections that
// go are closed outside the lock.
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
      for (auto it = idle.begin(); it != idle.end();) {
        if (!found && it->identity == identity) {
          found = std::move(it->db);
          it = idle.erase(it);
        } else if (replaced(it->identity, identity)) {
          stale.push_back(std::move(*it));
          it = idle.erase(it);
        } else {
          ++it;
        }
      }
      if (idle.empty()) kept_.erase(entry);
    }
    return found;
  }

  void keep(const std::string& path, FileIdentity identity, sqlite::Connection db) {
    std::optional<Idle> refused;
    {
      std::scoped_lock lock(mutex_);
      auto& idle = kept_[path];
      if (idle.size() >= kKeptPerFile || kept_.size() > kFilesKept) {
        refused.emplace(Idle{std::move(identity), std::move(db)});
        if (idle.empty()) kept_.erase(path);
      } else {
        idle.push_back(Idle{std::move(identity), std::move(db)});
      }
    }
  }

  Keeper() = default;
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  // At exit the connections of this process close, checkpointing as a last close does. Those a
  // child inherited from its parent across a fork are let go unclosed: closing them here could
  // end the log that the parent still writes.
  ~Keeper() {
    const auto process = static_cast<long>(::getpid());
    for (auto& [path, idle] : kept_) {
      for (auto& entry : idle) {
        if (entry.identity.process == process) continue;
        [[maybe_unused]] auto* inherited =
            std::make_unique<sqlite::Connection>(std::move(entry.db)).release();
      }
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> kept_;
};

Keeper& keeper() {
  static Keeper instance;
  return instance;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path, std::string_view key) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{.device = status.st_dev,
                      .inode = status.st_ino,
                      .process = ::getpid(),
                      .key_digest = crypto::sha256(key)};
}

std::optional<sqlite::Connection> take_idle(const std::string& path, const FileIdentity& identity) {
  return keeper().take(path, identity);
}

void keep_idle(const std::string& path, FileIdentity identity, sqlite::Connection db) {
  keeper().keep(path, std::move(identity), std::move(db));
}

}  // namespace zarno::server::bucket
