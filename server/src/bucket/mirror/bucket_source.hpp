#pragma once

#include <string>
#include <string_view>

#include "server/src/bucket/mirror/source.hpp"

namespace zarno::server::bucket::mirror {

// A replica read straight from a bucket file of this process, through the bucket's own read
// side: each call opens the bucket, reads in one transaction and closes it. A refused request
// fails like a hosted one: "remote replica " + path + " returned an error" over the replica's
// message.
class BucketSource final : public ReplicaSource {
 public:
  BucketSource(std::string_view path, std::string_view key) : path_(path), key_(key) {}

  async::Task<Result<replica::ReplicaOverview>> state() override;
  async::Task<Result<replica::ReplicaSnapshot>> snapshot(std::string collection,
                                                         std::optional<std::string> after,
                                                         std::size_t limit) override;
  async::Task<Result<replica::ReplicaChanges>> changes(std::string epoch, std::string after,
                                                       std::string through,
                                                       std::size_t limit) override;
  async::Task<Result<std::string>> draft_attachment(std::string epoch, std::string draft_id,
                                                    std::string id, std::string version) override;

 private:
  std::string path_;
  std::string key_;
};

}  // namespace zarno::server::bucket::mirror
