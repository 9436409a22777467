/*
 * Turns a path on disk into a URL that web content may load. The command checks the request's
 * context, the path's form, the file's presence and the window's scope, in that order, and only
 * then registers the resolved path under a random id. A later look-up goes by that id alone, so
 * the scope is checked at registration and not again in `resolve`.
 */
#include "ravu/core/assets/local_asset.hpp"

#include "platform/src/crypto.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/core/security/app_url.hpp"
#include "ravu/core/security/scope_paths.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::local_asset {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view denied = "Local asset path denied by scope policy";

using runtime::refuse;

}  // namespace

Result<std::string> Registry::register_path(std::filesystem::path path) {
  std::scoped_lock lock(mutex_);
  while (true) {
    auto id = asset::generate_id(TRY(crypto::random_bytes(16)));
    // An id already taken adds nothing and draws again, so an earlier URL keeps its file. The path
    // is passed as an lvalue and copied, which leaves it whole for the next round.
    if (paths_.try_emplace(id, path).second) return std::string(url_prefix) + id;
  }
}

std::optional<std::filesystem::path> Registry::resolve(std::string_view id) const {
  if (!asset::is_valid_asset_id(id)) return std::nullopt;
  std::scoped_lock lock(mutex_);
  auto found = paths_.find(std::string(id));
  if (found == paths_.end()) return std::nullopt;
  return found->second;
}

runtime::CommandResult convert_file_src(Registry& registry, const json::Value& arguments) {
  auto context = runtime::current_security_context();
  // Without a context or its security manager there is nothing to check the scope against, so the
  // request is denied.
  if (!context || !context->security) return refuse(denied);
  if (!arguments.is_object()) return refuse("Invalid arguments");
  auto requested = TRY(plugin::required_string(arguments, "path", "Invalid path"));
  stdfs::path path(requested);
  if (!path.is_absolute()) return refuse("Local asset path must be absolute");
  auto resolved = security::resolve_path_for_scope(path);
  // A missing name resolves too; only a file that is there can be served.
  std::error_code error;
  if (!resolved || !stdfs::is_regular_file(*resolved, error)) {
    return refuse("Local asset path not found");
  }
  std::optional<std::string_view> label;
  if (context->owner) label = context->owner->label;
  // The scope check sees both the path as asked for and the resolved one, and the resolved one is
  // what gets registered.
  if (!utf8::valid(resolved->native()) || !context->security->validate_fs_access_for_window(
                                              label, "asset", requested, resolved->native())) {
    return refuse(denied);
  }
  auto url = registry.register_path(std::move(*resolved));
  if (!url) return refuse("Failed to register local asset");
  return json::Value(json::String(*url));
}

std::expected<void, runtime::RegisterError> register_command(runtime::Runtime& runtime,
                                                             std::function<Registry*()> registry) {
  return runtime.register_async(
      std::string(command_name),
      plugin::on_blocking_pool(
          [registry = std::move(registry)](const json::Value& arguments) -> runtime::CommandResult {
            // Looked up on each call, since the registry may not exist yet when the command is
            // registered.
            auto* found = registry();
            if (found == nullptr) return refuse("App unavailable");
            return convert_file_src(*found, arguments);
          }));
}

}  // namespace ravu::local_asset
