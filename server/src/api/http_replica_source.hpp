#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/http/client/client.hpp"
#include "server/src/bucket/mirror/source.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {

// A hosted replica read over HTTP from its service's replica routes, through the hosted client:
// with its bearer token and, for a client made for a workspace, the "Zarno-Workspace" header;
// every request records whether the service answered. Any answer outside 2xx first marks the
// local copy (the bucket at `bucket_path`) behind. A 401 with the code "account_deleted" fails as
// `HostedRefusal::account_deleted`, a 503 with "workspace_starting" as `workspace_starting`.
// Used by one task at a time, as its mirror uses it.
class HttpReplicaSource final : public bucket::mirror::ReplicaSource {
 public:
  // The most bytes of one answer that are read.
  static constexpr std::size_t kMaxAnswer = 64 * 1024 * 1024;

  // A source that reads through `remote` and marks the copy at `bucket_path` behind.
  HttpReplicaSource(RemoteContent remote, std::string_view bucket_path, std::string_view bucket_key)
      : remote_(std::move(remote)), bucket_path_(bucket_path), bucket_key_(bucket_key) {}

  // A source with a hosted client of its own, signed in to `server_url` with `token` and, when a
  // workspace is named, bound to it; reachability goes to `sync`. Fails on a workspace id that
  // is not a valid header value.
  static Result<HttpReplicaSource> create(std::string server_url, std::string token,
                                          std::string_view bucket_path, std::string_view bucket_key,
                                          SyncControl sync,
                                          const std::optional<std::string>& workspace);

  async::Task<Result<bucket::replica::ReplicaOverview>> state() override;
  async::Task<Result<bucket::replica::ReplicaSnapshot>> snapshot(std::string collection,
                                                                 std::optional<std::string> after,
                                                                 std::size_t limit) override;
  async::Task<Result<bucket::replica::ReplicaChanges>> changes(std::string epoch, std::string after,
                                                               std::string through,
                                                               std::size_t limit) override;
  // The draft attachment route answers outside the replica protocol: an error status fails as
  // it is, without marking the copy behind.
  async::Task<Result<std::string>> draft_attachment(std::string epoch, std::string draft_id,
                                                    std::string id, std::string version) override;

  // The answer when it is 2xx. Otherwise the copy is marked behind first; a 401 then fails (as
  // `account_deleted` when its body says so), and any other answer is given back to be judged.
  async::Task<Result<http::client::Response>> answered(http::client::Response response) const;

 private:
  using Query = std::vector<std::pair<std::string, std::string>>;

  // The 2xx answer of the replica route `path` ("/replica/..."), judged as replica answers are.
  async::Task<Result<http::client::Response>> get(std::string path, Query query) const;

  RemoteContent remote_;
  std::string bucket_path_;
  std::string bucket_key_;
};

}  // namespace zarno::server::api
