#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/remote_content.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/tests/support/loopback_call.hpp"

namespace zarno::server::api::testing {

// What the server answered: status and body.
using server::testing::Answer;

// Which copy a test serves: one that holds its own data, or a device that mirrors a hosted
// workspace (whose hosted server is never reached by these routes).
enum class Copy { own, mirror };

// A workspace copy in a fresh folder, served with its whole router on a real local socket.
class ConfigServer {
 public:
  explicit ConfigServer(Copy copy = Copy::own);
  ~ConfigServer();

  // A signed-in request; a body goes with the content type.
  Answer send(std::string_view method, std::string_view path,
              std::optional<std::string> body = std::nullopt,
              std::string_view content_type = "application/json");
  Answer get(std::string_view path) { return send("GET", path); }

  // What the schema validator says of the body against the document's schema for the route,
  // method and status: "valid" when it passes.
  std::string validate(std::string_view method, std::string_view route, const Answer& answer);

  Bucket open() const;

 private:
  TempDir dir_;
  async::Runtime runtime_;
  Workspace workspace_;
  std::shared_ptr<RemoteContent> remote_;
  std::optional<http::Server> server_;
};

// A received message of account "a" from the sender, in the conversation, with the date.
NormalizedMessage received(std::string id, std::string from, std::string thread, std::int64_t date);

// Stores the IMAP account "a" and the messages.
void store(Bucket& bucket, std::initializer_list<NormalizedMessage> messages);

}  // namespace zarno::server::api::testing
