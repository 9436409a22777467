#include "ravu/core/runtime/resources.hpp"

#include <utility>

namespace ravu::runtime {

std::string_view text(ResourceError error) {
  switch (error) {
    case ResourceError::context_unavailable: return "Resource context is unavailable";
    case ResourceError::shutting_down: return "Resource runtime is shutting down";
    case ResourceError::owner_unavailable: return "Resource owner unavailable";
    case ResourceError::id_exhausted: return "Resource id exhausted";
    case ResourceError::not_found: return "Resource not found";
    case ResourceError::owner_mismatch: return "Resource owner mismatch";
  }
  return "";
}

ResourceEntry::ResourceEntry(owner::WindowOwner owner, std::shared_ptr<Resource> resource)
    : owner_(std::move(owner)), resource_(std::move(resource)) {}

ResourceEntry& ResourceEntry::operator=(ResourceEntry&& other) noexcept {
  if (this != &other) {
    if (resource_) resource_->close();
    owner_ = std::move(other.owner_);
    resource_ = std::move(other.resource_);
  }
  return *this;
}

ResourceEntry::~ResourceEntry() {
  if (resource_) resource_->close();
}

std::expected<std::uint64_t, ResourceError> ResourceRegistry::put(
    owner::WindowOwner owner, std::shared_ptr<Resource> resource) {
  auto id = next_id_;
  if (id >= id_limit) return std::unexpected(ResourceError::id_exhausted);
  next_id_ = id + 1;
  entries_.insert_or_assign(id, ResourceEntry(std::move(owner), std::move(resource)));
  return id;
}

std::expected<ResourceEntry, ResourceError> ResourceRegistry::remove(
    const owner::WindowOwner& owner, std::uint64_t id) {
  auto entry = entries_.find(id);
  if (entry == entries_.end()) return std::unexpected(ResourceError::not_found);
  if (entry->second.owner() != owner) return std::unexpected(ResourceError::owner_mismatch);
  auto removed = std::move(entry->second);
  entries_.erase(entry);
  return removed;
}

std::vector<ResourceEntry> ResourceRegistry::take_owner(const owner::WindowOwner& owner) {
  std::vector<ResourceEntry> taken;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->second.owner() == owner) {
      taken.push_back(std::move(entry->second));
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
  return taken;
}

std::vector<ResourceEntry> ResourceRegistry::take_all() {
  std::vector<ResourceEntry> taken;
  taken.reserve(entries_.size());
  for (auto& [id, entry] : entries_) taken.push_back(std::move(entry));
  entries_.clear();
  return taken;
}

}  // namespace ravu::runtime
