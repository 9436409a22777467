#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::testing {

// A received message of account "a" in the conversation keyed `thread`.
NormalizedMessage received(std::string id, std::string from, std::string thread, std::int64_t date,
                           std::string body = "hello");

// Merges the conversation `source` into `target`, counting a merge of a conversation into
// itself as done; every other failure, a lock error among them, is returned.
Result<void> merge_unless_same(Bucket& bucket, std::string_view source, std::string_view target);

// A bucket file in a fresh folder, opened anew by each `open`.
class BucketFile {
 public:
  Bucket open() const;
  std::string path() const { return (dir_ / "bucket.db").string(); }

 private:
  TempDir dir_;
};

// Every row of the membership tables, as sorted texts.
std::vector<std::string> membership_rows(Bucket& bucket);

// The same rows after the membership is built from scratch, which is then rolled back.
std::vector<std::string> rebuilt_membership_rows(Bucket& bucket);

// The text column of every row, in order.
std::vector<std::string> texts(Bucket& bucket, std::string_view sql);

}  // namespace zarno::server::testing
