#pragma once

#include <string>

#include "platform/src/error.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server {

// The handle of one open workspace copy: its bucket file and the key it is opened with. Copies are
// made freely, one per request; `open` gives each caller a connection of its own to drop after
// its operation. Any thread may use it.
struct Workspace {
  std::string bucket_path;
  std::string bucket_key;

  Result<Bucket> open() const { return Bucket::open(bucket_path, bucket_key); }
};

}  // namespace zarno::server
