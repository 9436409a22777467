#include "server/src/bucket/changes.hpp"

#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace zarno::server {
namespace {

// The process-wide registry of change notifiers, keyed by canonical bucket path.
struct BucketChanges {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<platform::async::Notifier>> entries;
};

BucketChanges& bucket_changes() {
  static BucketChanges registry;
  return registry;
}

}  // namespace

std::string canonical_bucket_path(std::string_view path) {
  const std::filesystem::path given(path);
  std::error_code error;
  auto canonical = std::filesystem::canonical(given, error);
  if (!error) return canonical.string();
  // A bucket that is not created yet is named by its folder's canonical form, so that whoever
  // subscribes before the file exists shares the key of the writer that creates it.
  if (given.has_filename()) {
    auto folder =
        std::filesystem::canonical(given.parent_path().empty() ? "." : given.parent_path(), error);
    if (!error) return (folder / given.filename()).string();
  }
  return std::string(path);
}

void notify_bucket_changed(std::optional<std::string_view> path) {
  if (!path) return;
  auto& registry = bucket_changes();
  std::shared_ptr<platform::async::Notifier> notifier;
  {
    std::lock_guard lock(registry.mutex);
    auto entry = registry.entries.find(std::string(*path));
    if (entry == registry.entries.end()) return;
    notifier = entry->second.lock();
    if (!notifier) {
      registry.entries.erase(entry);
      return;
    }
  }
  // Woken outside the registry's lock: a woken task may subscribe again at once.
  notifier->notify_all();
}

std::shared_ptr<platform::async::Notifier> subscribe_bucket_changes(std::string_view path) {
  auto key = canonical_bucket_path(path);
  auto& registry = bucket_changes();
  std::lock_guard lock(registry.mutex);
  if (auto entry = registry.entries.find(key); entry != registry.entries.end()) {
    if (auto live = entry->second.lock()) return live;
  }
  std::erase_if(registry.entries, [](const auto& entry) { return entry.second.expired(); });
  auto notifier = std::make_shared<platform::async::Notifier>();
  registry.entries[key] = notifier;
  return notifier;
}

}  // namespace zarno::server
