#pragma once

#include <cstdint>

namespace zarno::server::bucket {

// The length in bytes to which a bucket connection cuts its file's log when it starts it again
// after a checkpoint (`PRAGMA journal_size_limit`): that of a log of the bucket's 4 KiB pages at
// the point past which it is checkpointed, so that the log's file is longer only while the log is
// past that point (see idle_connections.cpp).
std::int64_t log_size_limit();

}  // namespace zarno::server::bucket
