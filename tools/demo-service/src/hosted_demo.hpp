#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/router.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::demo_service {

// The two people of the hosted demo. Each owns a workspace of their own; Bo is a user in Ada's,
// and Ada a viewer in Bo's, so that switching workspaces and the roles can be tried.
inline constexpr std::array<std::string_view, 2> kHostedPeople = {"ada@zarno.test",
                                                                  "bo@zarno.test"};

// The bearer token with which a demo person signs in: the service's token, a colon and their
// address.
std::string person_token(std::string_view token, std::string_view email);

// The hosted directory of a data directory ("directory.db" and the workspaces' folders beside
// it), made with the two people and their workspaces when it holds nobody yet, each workspace's
// bucket seeded with the demo data (or `scale` generated messages) when it has none. Its copies
// run on `runtime` and deliver their writes to the mock provider. For a task of the runtime.
async::Task<Result<std::shared_ptr<server::Hosted>>> hosted_demo(
    async::Runtime& runtime, std::filesystem::path data, std::optional<std::uint64_t> scale);

// The stand-in of the notice e-mail service: POST /emails answers 200 for any message.
http::Router email_stand_in();

// Where the stand-in's key lies in a data directory; written when missing.
Result<std::filesystem::path> email_key_file(const std::filesystem::path& data);

}  // namespace zarno::demo_service
