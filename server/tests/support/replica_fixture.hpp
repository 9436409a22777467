#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/replica_error.hpp"
#include "server/src/provider/records.hpp"

namespace zarno::server::bucket::replica {

// How a test shows a replica failure.
std::string describe(const ReplicaError& error);

}  // namespace zarno::server::bucket::replica

namespace zarno::server::testing {

// Bucket files in a fresh folder, each opened anew by `open`.
class ReplicaFiles {
 public:
  Bucket open(std::string_view name = "source") const;
  std::string path(std::string_view name) const;

 private:
  TempDir dir_;
};

// A received message of account "a" from `from`, in the conversation keyed `thread`.
NormalizedMessage arriving(std::string id, std::string from, std::string thread,
                           std::optional<std::int64_t> date);

// Runs statements on the bucket's connection, outside the store's own writes.
void run_sql(Bucket& bucket, std::string_view script);

// Stores a bare received message of `account` in the Inbox, held by its provider under `handle`,
// for the write drain to act on.
void store_held(Bucket& bucket, std::string_view id, std::string_view account,
                provider::ProviderRef handle);

// What the user's mail gestures left in a bucket, one sorted line per fact: seen messages, pins,
// the user's placements and role tags, screening verdicts and notes.
std::vector<std::string> gestures_shown(Bucket& bucket);

}  // namespace zarno::server::testing
