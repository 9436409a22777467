#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/remote_content.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/tests/support/loopback_call.hpp"

namespace zarno::server::api::testing {

using server::testing::Answer;

// The bucket file of a workspace copy in a test's own folder.
std::string bucket_file(const TempDir& dir, std::string_view name);

// A workspace copy served with its whole router on a real local socket: one that mirrors nothing,
// or, given a hosted address, a mirroring device whose client talks to that address.
class ServedCopy {
 public:
  ServedCopy(async::Runtime& runtime, std::string bucket_path,
             std::optional<std::string> hosted = std::nullopt);
  ~ServedCopy();

  // A signed-in request sent as it is; a body goes with the content type.
  Answer send(std::string_view method, std::string_view path,
              std::optional<std::string> body = std::nullopt,
              std::string_view content_type = "application/json",
              std::vector<std::pair<std::string, std::string>> headers = {});
  Answer post(std::string_view path, std::optional<std::string> body = std::nullopt) {
    return send("POST", path, std::move(body));
  }
  Answer get(std::string_view path) { return send("GET", path); }

  // What the schema validator says of the body against the document's schema for the route,
  // method and status: "valid" when it passes.
  std::string validate(std::string_view method, std::string_view route, const Answer& answer);

  Bucket open() const;
  const Workspace& workspace() const { return workspace_; }
  std::uint16_t port() const { return server_->port(); }
  std::string address() const;
  // Stops answering; a later request to the address is refused.
  void stop();
  // Whether the device takes its hosted server as reachable.
  void set_reachable(bool reachable) const;
  const std::shared_ptr<RemoteContent>& remote() const { return remote_; }

 private:
  async::Runtime& runtime_;
  Workspace workspace_;
  std::shared_ptr<RemoteContent> remote_;
  std::optional<http::Server> server_;
};

// A received message of account "a" in the conversation, with a provider handle unless `handle`
// is false.
NormalizedMessage message(std::string id, std::string thread, std::int64_t date,
                          bool handle = true);

// Stores the messages and the IMAP account "a" they belong to.
void store(Bucket& bucket, std::initializer_list<NormalizedMessage> messages);

// The first column of each row of the query, as text.
std::vector<std::string> texts(Bucket& bucket, std::string_view query);

}  // namespace zarno::server::api::testing
