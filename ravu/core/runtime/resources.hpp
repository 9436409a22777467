#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "ravu/core/runtime/owner.hpp"

// Long-lived objects that a command creates for a page and that must be closed when the page asks,
// when its window closes or when the runtime shuts down.
namespace ravu::runtime {

// What a resource does when it leaves the registry. `close` is called exactly once per
// registration, from whichever thread removed it, never while the runtime state is locked; it may
// take its own locks and must tolerate any thread.
class Resource {
 public:
  virtual ~Resource() = default;
  virtual void close() = 0;
};

// Why a resource could not be registered or removed.
enum class ResourceError {
  context_unavailable,
  shutting_down,
  owner_unavailable,
  id_exhausted,
  not_found,
  owner_mismatch,
};

// "Resource context is unavailable", "Resource runtime is shutting down", "Resource owner
// unavailable", "Resource id exhausted", "Resource not found" or "Resource owner mismatch".
std::string_view text(ResourceError error);

// One registered resource. Dropping the entry closes the resource; an entry is moved, not copied.
class ResourceEntry {
 public:
  ResourceEntry(owner::WindowOwner owner, std::shared_ptr<Resource> resource);
  ResourceEntry(ResourceEntry&&) noexcept = default;
  ResourceEntry& operator=(ResourceEntry&&) noexcept;
  ~ResourceEntry();

  const owner::WindowOwner& owner() const { return owner_; }

 private:
  owner::WindowOwner owner_;
  std::shared_ptr<Resource> resource_;
};

// The resources of all windows by id. It lives in the runtime state and has no lock of its own:
// the caller holds the state's lock and drops removed entries only after releasing it. Ids count
// from 1, are shared by all windows and are never reused; the largest is 2^53 - 1, so that a page
// reads it exactly.
class ResourceRegistry {
 public:
  static constexpr std::uint64_t id_limit = std::uint64_t{1} << 53;

  std::expected<std::uint64_t, ResourceError> put(owner::WindowOwner owner,
                                                  std::shared_ptr<Resource> resource);
  std::expected<ResourceEntry, ResourceError> remove(const owner::WindowOwner& owner,
                                                     std::uint64_t id);
  std::vector<ResourceEntry> take_owner(const owner::WindowOwner& owner);
  std::vector<ResourceEntry> take_all();

  std::size_t size() const { return entries_.size(); }
  // Lets tests start the count near its end.
  void set_next_id(std::uint64_t id) { next_id_ = id; }

 private:
  std::map<std::uint64_t, ResourceEntry> entries_;
  std::uint64_t next_id_ = 1;
};

}  // namespace ravu::runtime
