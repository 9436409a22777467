#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/tests/support/loopback_call.hpp"

namespace zarno::server::api::testing {

// A message of account "a" received in the conversation `thread`, with the given date.
NormalizedMessage received(std::string id, std::string thread, std::optional<std::int64_t> date);

// What the server answered: status, content type, content disposition and body.
using server::testing::Answer;

// A device workspace in a fresh folder, served with its whole router on a real local socket,
// reaching accounts through `providers` (by default, their real servers), its searches cut past
// `search_budget` when one is given.
class ServedWorkspace {
 public:
  explicit ServedWorkspace(MailProviders providers = {},
                           std::optional<std::chrono::nanoseconds> search_budget = std::nullopt);
  ~ServedWorkspace();

  // Stores the messages in the workspace's bucket.
  void store(std::initializer_list<NormalizedMessage> messages);
  Bucket open() const;
  const Workspace& workspace() const { return workspace_; }

  // A signed-in GET of the path, sent as it is (already percent-encoded).
  Answer get(std::string_view path);

  // What the schema validator says of the body against the document's schema for the route and
  // status: "valid" when it passes.
  std::string validate(std::string_view route, const Answer& answer);

 private:
  TempDir dir_;
  async::Runtime runtime_;
  Workspace workspace_;
  std::optional<http::Server> server_;
};

}  // namespace zarno::server::api::testing
