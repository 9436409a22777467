#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/provider/mock_provider.hpp"
#include "server/src/workspaces/remote_content.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/tests/support/loopback_call.hpp"

namespace zarno::server::api::testing {

inline constexpr std::string_view kToken = "send-token";
inline constexpr std::string_view kAddress = "me@example.org";

// What a server answered: its status and body.
using server::testing::Answer;

// A request to send: method, path (already percent-encoded), a JSON body unless empty, and
// headers of its own.
struct Call {
  std::string method;
  std::string path;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// The signed-in request to the server at `port`, answered on the calling task.
async::Task<Answer> request(std::uint16_t port, Call call);

// One workspace copy whose bucket holds the JMAP account "a" of kAddress, served with its whole
// router on a real local socket: in demo mode (so that sends go to the mock provider), as a
// server whose sends all go to `outbox`, the stand-in of the account's mail server that outlives
// any restart, or as a device that mirrors the hosted workspace of `remote`. Stopping and serving
// again keeps the bucket, as a restart does.
class ServedCopy {
 public:
  ServedCopy(async::Runtime& runtime, std::filesystem::path file,
             std::shared_ptr<RemoteContent> remote, bool demo,
             std::shared_ptr<provider::MockProvider> outbox = nullptr);
  ~ServedCopy();

  void stop();
  void serve();

  Answer call(Call call);
  std::uint16_t port() const { return server_->port(); }
  std::string url() const;
  Bucket open() const;
  const Workspace& workspace() const { return *workspace_; }

 private:
  async::Runtime& runtime_;
  std::filesystem::path file_;
  std::shared_ptr<RemoteContent> remote_;
  bool demo_;
  std::shared_ptr<provider::MockProvider> outbox_;
  std::optional<Workspace> workspace_;
  std::optional<http::Server> server_;
};

// The compact JSON of a committed send of `subject` to ann@example.org from draft `draft_id`,
// under `message_id` when one is given.
std::string send_body(std::string_view draft_id, std::string_view subject,
                      std::optional<std::string_view> message_id = std::nullopt);

// The ids of the sent copies in the bucket (tag "dir:sent"), in id order.
std::vector<std::string> sent_ids(Bucket& bucket);

// A mail server stand-in for `ServedCopy`, empty.
std::shared_ptr<provider::MockProvider> mail_server();

// The Message-IDs of what reached the mail server stand-in, in the order it took them.
std::vector<std::string> delivered(const provider::MockProvider& outbox);

// While alive, gives every connection opened after it the SQL function `bucket_image()`, which
// copies a bucket's files as they stand on disk, the writes not yet committed left out: what a
// process killed at that moment leaves behind. One at a time in a process.
class BucketImage {
 public:
  BucketImage(std::filesystem::path from, std::filesystem::path to);
  ~BucketImage();
  BucketImage(const BucketImage&) = delete;
  BucketImage& operator=(const BucketImage&) = delete;
};

}  // namespace zarno::server::api::testing
