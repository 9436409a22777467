#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"

// The update check of a packaged installation: the newest version named by the download site's
// manifest, compared with the installed one. Pure functions apart from `check`; any thread may
// call them.
namespace zarno::update {

// The version this build installs.
inline constexpr std::string_view kInstalledVersion = "1.0.19";

// The manifest "latest.json": the newest published version.
struct Latest {
  std::string version;

  static constexpr auto fields = json::fields(json::field("version", &Latest::version));
};

// The reply of the HTTP plug-in's "http:get" as the check reads it.
struct HttpResponse {
  std::uint16_t status = 0;
  json::Value body;

  static constexpr auto fields = json::fields(json::field("status", &HttpResponse::status),
                                              json::field("body", &HttpResponse::body));
};

// A plain version of three decimal numbers, as (major, minor, patch).
using Version = std::array<std::uint64_t, 3>;

// The version written in the text, white space around it allowed: three dot-separated decimal
// numbers, each optionally after one "+", each fitting 64 bits. Nothing for anything else,
// pre-release and build suffixes included.
std::optional<Version> parse_semver(std::string_view text);

// "Zarno <version> is available at <download site>", the version trimmed.
std::string notice_text(std::string_view published);

// The manifest's address: `ZARNO_UPDATE_URL` when it is set, valid and not empty, else the
// download site's "/latest.json".
std::string manifest_url();

// How the check runs a framework command for the main window, and how it shows its notice.
using Invoke = std::function<async::Task<Result<json::Value>>(std::string, json::Value)>;
using ShowNotice = std::function<void(std::string)>;

// Fetches the manifest through "http:get" and shows the notice when the installed version is
// older than the published one. Every failure ends it silently.
async::Task<void> check(Invoke invoke, std::string manifest, std::string installed,
                        ShowNotice show);

}  // namespace zarno::update
