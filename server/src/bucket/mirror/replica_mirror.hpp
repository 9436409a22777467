#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/mirror/records.hpp"
#include "server/src/bucket/mirror/source.hpp"

namespace zarno::server::bucket::mirror {

// The rows a page asks for, of the snapshot and of the change log alike.
inline constexpr std::size_t kMirrorPageRows = 500;

// The device's copy of one hosted workspace, kept in its own bucket and pulled from a replica
// source. Owned by the task that follows the hosted workspace; one pass runs at a time. All of
// the copy's position lives in the bucket, so a pass that fails or is cancelled is resumed by the
// next where its last applied page left it.
class ReplicaMirror {
 public:
  // A mirror into the bucket file at `bucket_path`, opened with `bucket_key` for each pass,
  // asking for pages of `page_rows` rows (1 to 500).
  ReplicaMirror(std::unique_ptr<ReplicaSource> source, std::string_view bucket_path,
                std::string_view bucket_key, std::size_t page_rows = kMirrorPageRows)
      : source_(std::move(source)),
        bucket_path_(bucket_path),
        bucket_key_(bucket_key),
        page_rows_(page_rows) {}

  // One pass: the snapshot of every collection until it is complete, the workflows and settings
  // replaced once in this mirror's life, the change log up to the hosted revision, the missing
  // draft attachment contents, then the copy marked caught up. Gives the copy's progress. After
  // the hosted replica changed its bucket or epoch every pass fails and nothing is rebuilt.
  async::Task<Result<MirrorProgress>> synchronize();

  // Whether the workflows and settings have been replaced by a pass of this mirror.
  bool refreshed() const { return refreshed_; }

 private:
  std::unique_ptr<ReplicaSource> source_;
  std::string bucket_path_;
  std::string bucket_key_;
  std::size_t page_rows_;
  bool refreshed_ = false;
};

}  // namespace zarno::server::bucket::mirror
