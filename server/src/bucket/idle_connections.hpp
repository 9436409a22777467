#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/sqlite/connection.hpp"

namespace zarno::server::bucket {

// Which file a bucket connection was opened on, in which process and with which key: the device
// and inode of the file and a digest of the key (the key itself is not kept). Two opens may
// share a connection only when these are equal.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long process = 0;
  std::string key_digest;

  bool operator==(const FileIdentity&) const = default;
};

// The identity that the file at `path` has now, opened with `key`; none when it cannot be read.
std::optional<FileIdentity> identity_of(const std::string& path, std::string_view key);

// Connections of closed buckets, kept idle so that the next open of the same file skips opening
// the file and parsing its schema, and finds its page and statement caches warm. A connection is
// handed out again only for the same path and an equal identity: a file that was deleted or
// replaced since has another inode (the kept connection holds the old one open, so its number
// cannot be reused) and its connections are closed instead. A few are kept for each file; the rest
// are closed as a bucket's last close would. Every function may be called from any thread.

// An idle connection kept for `path` with this identity, the one kept last, or none.
std::optional<sqlite::Connection> take_idle(const std::string& path, const FileIdentity& identity);

// Keeps `db`, which must hold no open transaction, for a later open of `path` with this identity.
void keep_idle(const std::string& path, FileIdentity identity, sqlite::Connection db);

// Notes that a commit has grown the log of the file at `path`, so that a thread of the process
// checkpoints it passively on one of the file's idle connections, off the road of the commit
// (see the Keeper in idle_connections.cpp). Never waits for the checkpoint.
void checkpoint_later(const std::string& path);

// Waits until the background checkpoints asked for so far have run, or have found no idle
// connection of a file that is still there; those that a reader keeps from finishing are tried
// again later, unwaited.
void settle_checkpoints();

// Keeps background checkpoints from running while it is held, waiting for the one that runs:
// a truncating checkpoint would otherwise fail as busy beside it.
std::unique_lock<std::mutex> hold_background_checkpoints();

}  // namespace zarno::server::bucket
