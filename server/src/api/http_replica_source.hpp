#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/src/http/client/client.hpp"
#include "platform/src/http/url.hpp"
#include "server/src/bucket/mirror/source.hpp"

namespace zarno::server::api {

// A hosted replica read over HTTP from its server's replica routes, with the bearer token and,
// when one is named, the "Zarno-Workspace" header. An answer outside 2xx fails with
// "remote replica <path> returned an error" over the text of the server's error body. Shares the
// client it is given; used by one task at a time, as its mirror uses it.
class HttpReplicaSource final : public bucket::mirror::ReplicaSource {
 public:
  // The most bytes of one answer that are read.
  static constexpr std::size_t kMaxAnswer = 64 * 1024 * 1024;

  HttpReplicaSource(std::shared_ptr<const http::client::Client> client, http::Url server,
                    std::string token, std::optional<std::string> workspace = std::nullopt)
      : client_(std::move(client)),
        server_(std::move(server)),
        token_(std::move(token)),
        workspace_(std::move(workspace)) {}

  async::Task<Result<bucket::replica::ReplicaOverview>> state() override;
  async::Task<Result<bucket::replica::ReplicaSnapshot>> snapshot(std::string collection,
                                                                 std::optional<std::string> after,
                                                                 std::size_t limit) override;
  async::Task<Result<bucket::replica::ReplicaChanges>> changes(std::string epoch, std::string after,
                                                               std::string through,
                                                               std::size_t limit) override;
  async::Task<Result<std::string>> draft_attachment(std::string epoch, std::string draft_id,
                                                    std::string id, std::string version) override;

 private:
  // The body of a GET of the URL, when the answer is 2xx.
  async::Task<Result<std::string>> get(http::Url url) const;
  // The server's URL with the path segments appended.
  Result<http::Url> at(std::initializer_list<std::string_view> segments) const;

  std::shared_ptr<const http::client::Client> client_;
  http::Url server_;
  std::string token_;
  std::optional<std::string> workspace_;
};

}  // namespace zarno::server::api
