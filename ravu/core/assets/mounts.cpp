/*
 * Keeps handlers under random ids and runs them for requests, counting the calls in progress so
 * that shutdown can wait for them. One mutex guards the map, the flag and the counts; a request
 * holds it only to find its entry and to count itself in and out.
 */
#include "ravu/core/assets/mounts.hpp"

#include "platform/src/crypto.hpp"
#include "ravu/core/security/app_url.hpp"

namespace ravu::asset_mount {

Result<std::string> Registry::mount(Handler handler) {
  auto entry = std::make_shared<Entry>(Entry{.handler = std::move(handler)});
  std::scoped_lock lock(mutex_);
  if (shut_down_) return fail("asset mounts are shut down");
  while (true) {
    auto id = asset::generate_id(TRY(crypto::random_bytes(16)));
    // An id already taken leaves the map unchanged, and the loop draws another.
    if (entries_.try_emplace(id, entry).second) return id;
  }
}

std::optional<Answer> Registry::resolve(std::string_view id, std::string_view request_path) {
  std::shared_ptr<Entry> entry;
  {
    std::scoped_lock lock(mutex_);
    if (shut_down_) return std::nullopt;
    auto found = entries_.find(std::string(id));
    if (found == entries_.end()) return std::nullopt;
    entry = found->second;
    ++entry->in_flight;
  }
  // Counting out in a destructor also covers a handler that throws; otherwise shutdown would wait
  // forever.
  struct Done {
    Registry& registry;
    Entry& entry;
    ~Done() {
      {
        std::scoped_lock lock(registry.mutex_);
        --entry.in_flight;
      }
      registry.settled_.notify_all();
    }
  };
  std::optional<Response> response;
  {
    Done done{*this, *entry};
    response = entry->handler(request_path);
  }
  if (response->status < 100 || response->status > 599) return std::nullopt;
  return Answer{.path = std::string(request_path), .response = std::move(*response)};
}

void Registry::shutdown() {
  std::unique_lock lock(mutex_);
  shut_down_ = true;
  while (!entries_.empty()) {
    auto entry = std::move(entries_.begin()->second);
    entries_.erase(entries_.begin());
    // Waiting releases the lock, which finishing calls need to count themselves out. A handler
    // that called shutdown would wait for itself.
    settled_.wait(lock, [&] { return entry->in_flight == 0; });
  }
}

}  // namespace ravu::asset_mount
