#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/router.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api::testing {

inline constexpr std::string_view kSecret = "s3cret";

// One row of a bucket's problems table: place, status, code, reason.
using ProblemRow =
    std::tuple<std::string, std::optional<std::int64_t>, std::optional<std::string>, std::string>;

// A device workspace in a fresh folder, the state of a router that serves it with the local
// secret kSecret, and a runtime to answer requests on.
class DeviceFixture {
 public:
  DeviceFixture();

  const Workspace& workspace() const { return workspace_; }
  ApiState state(bool demo = false) const;

  // The router's answer to the request, with its body read whole.
  http::Response call(const http::Router& router, http::Request request);
  http::Response call(const http::Router& router, std::string method, std::string target,
                      http::Headers headers = {}, std::string body = {});

  std::vector<ProblemRow> problems() const;

  async::Runtime& runtime() { return runtime_; }

 private:
  TempDir dir_;
  async::Runtime runtime_;
  Workspace workspace_;
};

// The headers of a request signed in with the local secret.
http::Headers signed_in(http::Headers more = {});

}  // namespace zarno::server::api::testing
