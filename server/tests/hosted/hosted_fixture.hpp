#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/router.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/state.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::testing {

inline constexpr std::string_view kHostedSecret = "s3cret";

// A hosted server over a directory in a fresh folder, signing people in with the local secret
// (the secret, a colon and their address), and a runtime to answer its requests on.
class HostedFixture {
 public:
  explicit HostedFixture(std::optional<api::EmailConfig> email = std::nullopt);

  Hosted& hosted() { return *hosted_; }
  const http::Router& router() const { return router_; }
  const TempDir& dir() const { return dir_; }
  async::Runtime& runtime() { return runtime_; }

  // The headers of a request by the address's sign-in, through the client when given (an
  // assistant's, unless it is the desktop), in the workspace when given.
  static http::Headers as(std::string_view email, std::optional<std::string_view> workspace = {},
                          std::optional<std::string_view> client = {});

  // The answer, its body read whole.
  http::Response call(std::string method, std::string target, http::Headers headers,
                      std::string body = {});

  // A person signed in once (so active) with the workspace they own; gives its id.
  std::string signed_up(std::string_view email);
  // The person's id.
  std::string person(std::string_view email);

  // The person in the workspace with the role, as an invitation they have not taken up yet.
  void invite(std::string_view workspace, std::string_view email, Role role);

 private:
  TempDir dir_;
  async::Runtime runtime_;
  std::shared_ptr<Hosted> hosted_;
  http::Router router_;
};

}  // namespace zarno::server::testing
