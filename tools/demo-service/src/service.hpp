#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/server.hpp"
#include "server/src/workspaces/data_folder.hpp"
#include "tools/demo-service/src/options.hpp"

namespace zarno::demo_service {

// The demo service: the mail API of the server library, in local-token mode with its demo
// routes, over the one workspace of a data directory, and the sign-in stand-in beside it, served
// on 127.0.0.1. The workspace's bucket is "workspaces/demo/zarno.db" in the data directory; it is
// seeded with the demo data (or `scale` generated messages) only when it does not exist yet. A
// hosted service serves the hosted demo's directory instead (see hosted_demo), signs its people
// in with the token, a colon and their address, hands Ada's token out at the sign-in stand-in,
// and stands in for the notice e-mail service too.
// Owned by whoever started it; it serves until stopped or destroyed.
class Service {
 public:
  // Where the workspace's bucket lies in a data directory.
  static std::filesystem::path bucket_path(const std::filesystem::path& data);

  // Prepares the data directory and holds it, seeds it when it holds no bucket, and starts
  // serving on the runtime, which must have worker threads and outlive the service. Blocks the
  // calling thread, which must not be one of the runtime's. Fails on the first step that fails;
  // nothing it started is left running. A directory that another service holds fails at once
  // with `server::DataFolderError::in_use`, before anything in it is touched.
  static Result<Service> start(async::Runtime& runtime, Options options);

  // The port it listens on.
  std::uint16_t port() const { return server_.port(); }
  // Whether this start seeded the bucket.
  bool seeded() const { return seeded_; }

  // Stops serving, as `http::Server::stop` does, and lets the data directory go; from no thread
  // of the runtime.
  void stop() {
    server_.stop();
    folder_.release();
  }

 private:
  Service(server::DataFolderLock folder, http::Server server, bool seeded)
      : folder_(std::move(folder)), server_(std::move(server)), seeded_(seeded) {}

  // Let go after the server has stopped.
  server::DataFolderLock folder_;
  http::Server server_;
  bool seeded_;
};

}  // namespace zarno::demo_service
