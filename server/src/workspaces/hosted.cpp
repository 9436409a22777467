#include "server/src/workspaces/hosted.hpp"

#include <format>
#include <system_error>

#include "platform/src/files.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server {

Hosted::Hosted(std::filesystem::path data_root, Registry registry, async::Runtime& runtime,
               BatchWriter writer)
    : data_root_(std::move(data_root)),
      registry_(std::move(registry)),
      runtime_(runtime),
      writer_(std::move(writer)),
      approvals_(async::broadcast::channel<ApprovalNotice>(kApprovalCapacity).first) {}

Hosted::Guard Hosted::registry() {
  // A standard mutex is not poisoned by an exception of its holder: its unwinding released it.
  return Guard(std::unique_lock(registry_lock_), &registry_);
}

std::optional<Workspace> Hosted::workspace(std::string_view id) const {
  std::shared_lock read(open_lock_);
  const auto found = open_.find(id);
  if (found == open_.end()) return std::nullopt;
  return found->second;
}

std::filesystem::path Hosted::folder(std::string_view id) const {
  return data_root_ / "workspaces" / std::string(id);
}

Result<std::optional<Workspace>> Hosted::open_workspace(std::string_view id) {
  if (auto open = workspace(id)) return open;
  std::lock_guard opening(opening_);
  if (auto open = workspace(id)) return open;
  const auto key = TRY(registry()->workspace_key(id));
  if (!key) return std::nullopt;
  const auto directory = folder(id);
  TRY(files::make_private_folder(directory));
  const auto path = (directory / "zarno.db").string();
  TRY(Bucket::open(path, *key));
  auto started =
      TRY(Workspace::start(runtime_, path, *key, SyncControl(true, std::nullopt), writer_));
  std::unique_lock write(open_lock_);
  open_.emplace(std::string(id), started);
  return started;
}

Result<void> Hosted::purge_workspace(std::string_view id) {
  // Held to the end, so that a request opening the workspace meanwhile cannot make its folder
  // and bucket again after they are removed.
  std::lock_guard opening(opening_);
  std::optional<Workspace> open;
  {
    std::unique_lock write(open_lock_);
    if (auto found = open_.find(id); found != open_.end()) {
      open = std::move(found->second);
      open_.erase(found);
    }
  }
  // Its tasks still hold the bucket open and may write beside it until they have ended.
  if (open) runtime_.block_on(open->observer.stop());
  const auto directory = folder(id);
  std::error_code error;
  if (std::filesystem::exists(directory, error)) {
    std::filesystem::remove_all(directory, error);
    if (error) {
      return fail(std::format("remove {}: {}", quoted(directory.string()), error.message()));
    }
  }
  return registry()->delete_workspace(id);
}

}  // namespace zarno::server
