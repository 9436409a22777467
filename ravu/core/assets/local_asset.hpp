#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/runtime.hpp"

// Files of the user's disk that web content may load through the application scheme, each
// registered after a scope check under a fresh asset id and served at `url_prefix` and the id.
namespace ravu::local_asset {

inline constexpr std::string_view url_prefix = "ravu://app/__ravu/assets/";
inline constexpr std::string_view command_name = "__asset:convert_file_src";

// The registered files by asset id. Entries are never removed. Owned by the host record for the
// life of the process; any thread may call it (registration from command workers, look-ups from
// the GTK main thread). The lock covers the random draw and the copy, never a file read.
class Registry {
 public:
  // Registers the path under a new id and gives its URL; the same path twice gets two ids. Fails
  // only when the random source does, and then nothing is added.
  Result<std::string> register_path(std::filesystem::path path);
  // A copy of the path registered under the id; none for an unknown id or a text that is no id.
  std::optional<std::filesystem::path> resolve(std::string_view id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::filesystem::path> paths_;
};

// The command's body: {"path": absolute path} of an existing file that the calling window's
// "asset" scope admits becomes a registered asset, answered with its URL as a JSON string. Reads
// the caller from the running request's security context.
runtime::CommandResult convert_file_src(Registry& registry, const json::Value& arguments);

// Registers `command_name`, run on the blocking pool with its request's context, on the registry
// that `registry` gives; while that is null (the host is not running yet) the command answers
// "App unavailable". Called on the building thread.
std::expected<void, runtime::RegisterError> register_command(runtime::Runtime& runtime,
                                                             std::function<Registry*()> registry);

}  // namespace ravu::local_asset
